#pragma once

#include "core/navigation/navigator.h"
#include "core/navigation/page_context.h"

#include <QByteArray>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestrine {

class CropPreview;
class CropRangeSlider;
class LinearProgressBar;

// The full-screen crop of one picture: the learner turns it and chooses the part to keep with two
// range sliders; "完成裁切" pops with the PNG of that part, going back pops with nothing.
class CropPage final : public QWidget {
    Q_OBJECT
public:
    CropPage(PageContext context, QByteArray bytes, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CropPage)

    // The page as a view to push; its answer is the PNG bytes (QByteArray).
    static PageViewBuilder builder(QByteArray bytes);

    int quarterTurns() const { return _turns; }
    bool isBusy() const { return _busy; }
    // The kept part in fractions of the unturned picture, as the mask shows it.
    QRectF mask() const;
    CropRangeSlider* horizontalSlider() const { return _horizontal; }
    CropRangeSlider* verticalSlider() const { return _vertical; }
    QLabel* horizontalLabel() const { return _horizontalLabel; }
    QLabel* verticalLabel() const { return _verticalLabel; }
    QLabel* errorLabel() const { return _error; }
    QToolButton* turnButton() const { return _turn; }
    QPushButton* finishButton() const { return _finish; }

    void turn();
    void requestHorizontal(double start, double end);
    void requestVertical(double start, double end);
    QCoro::Task<> finish();

Q_SIGNALS:
    void finished();

private:
    void setupBody();
    void sync();
    void setBusy(bool busy);

    PageContext _context;
    QByteArray _bytes;
    int _turns = 0;
    double _hStart = 0;
    double _hEnd = 1;
    double _vStart = 0;
    double _vEnd = 1;
    bool _busy = false;
    CropPreview* _preview = nullptr;
    CropRangeSlider* _horizontal = nullptr;
    CropRangeSlider* _vertical = nullptr;
    QLabel* _horizontalLabel = nullptr;
    QLabel* _verticalLabel = nullptr;
    QLabel* _error = nullptr;
    LinearProgressBar* _progress = nullptr;
    QToolButton* _turn = nullptr;
    QPushButton* _finish = nullptr;
};

} // namespace kestrine
