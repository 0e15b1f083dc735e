#pragma once

#include <QWidget>

class QPushButton;

namespace kestrine {

class ErrorLine;

// A failed load: the error line with its message and a text button to try again, centred.
class RetryMessage final : public QWidget {
    Q_OBJECT
public:
    RetryMessage(const QString& message, const QString& retryLabel, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RetryMessage)

    QPushButton* retryButton() const;

Q_SIGNALS:
    void retryClicked();

private:
    ErrorLine* _line = nullptr;
};

// `child` centred across a box of its own, a little below the top.
QWidget* topCentered(QWidget* child, QWidget* parent = nullptr);

} // namespace kestrine
