// Renders the notes editor column with one note open, mid-translation and with an AI error on its
// bar, offscreen into a PNG, alone or under one of its messages or dialogs:
//   QT_QPA_PLATFORM=offscreen build/bin/notes_column_screenshot --view analysis --output a.png
// --view: column (default), warning, error, toast (the snack bars), annotation, analysis (the deep
// analysis of "take off"), login (the sign-in alert), import, import-url, attachments, share,
// save-failed (a line typed that cannot be written: the failure above the field, the text kept).
// --size WxH (default 1280x800); --phone lays the column out as on a phone (give a phone size,
// such as 390x844).
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/page_context.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/presentation/column/notes_ai_dialogs.h"
#include "features/notes/presentation/column/notes_attachments_dialog.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/column/notes_import_dialog.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "tool_support.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>

using namespace kestrine;

namespace {

const QStringList kColumnViews { QStringLiteral("column"), QStringLiteral("warning"), QStringLiteral("error"),
    QStringLiteral("toast"), QStringLiteral("annotation"), QStringLiteral("analysis"), QStringLiteral("login"),
    QStringLiteral("import"), QStringLiteral("import-url"), QStringLiteral("attachments"), QStringLiteral("share"),
    QStringLiteral("save-failed") };

const QString kColumnNote
    = QStringLiteral("# Reading notes\n\nThe plane will take off at noon.\n\n"
                     ":::card translation\n\n飞机将在中午起飞。\n\n- **take off** /teɪk ɒf/ 起飞\n:::\n");

QString columnFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return file.fileName();
}

// Puts the asked message or dialog over the column.
void showColumnView(const QString& view, NotesEditorColumn* column, OverlayHost* overlays, const QTemporaryDir& files)
{
    if (view == QLatin1String("warning")) {
        notes_messages::showWarning(column, QStringLiteral("请先选中文章内容"));
    } else if (view == QLatin1String("error")) {
        notes_messages::showError(column, QStringLiteral("添加批注失败: 磁盘已满"));
    } else if (view == QLatin1String("toast")) {
        notes_messages::toast(column, QStringLiteral("已复制全文"));
    } else if (view == QLatin1String("annotation")) {
        overlays->showDialog(new NotesAnnotationDialog(QStringLiteral("take off at noon")));
    } else if (view == QLatin1String("analysis")) {
        DeepAnalysisResponse answer;
        answer.target = QStringLiteral("take off");
        answer.targetType = QStringLiteral("PHRASE");
        answer.translationCn = QStringLiteral("起飞；脱下");
        answer.phraseType = QStringLiteral("动词短语");
        answer.meaningCn = QStringLiteral("（飞机）起飞");
        answer.collocations = QStringList { "take off quickly", "take off one's coat" };
        answer.examples = QStringList { "The plane took off on time." };
        overlays->showDialog(new NotesDeepAnalysisDialog(answer));
    } else if (view == QLatin1String("login")) {
        showAlertDialog(*overlays, QStringLiteral("需要登录"), QStringLiteral("AI翻译 功能需要登录后才能使用。"),
            { AlertAction { QStringLiteral("取消"), ButtonVariant::Text, false },
                AlertAction { QStringLiteral("去登录"), ButtonVariant::Filled, true } });
    } else if (view == QLatin1String("import") || view == QLatin1String("import-url")) {
        column->showImportDialog();
        tools::spinEventLoop(2);
        if (auto* import = qobject_cast<NotesImportDialog*>(overlays->topModalContent())) {
            import->setFile(QStringLiteral("chapter one.docx"), QByteArray("x"));
            import->setUrlMode(view == QLatin1String("import-url"));
        }
    } else if (view == QLatin1String("attachments")) {
        column->showAttachmentDialog();
        tools::spinEventLoop(2);
        if (auto* attach = qobject_cast<NotesAttachmentsDialog*>(overlays->topModalContent())) {
            attach->addFiles({ columnFile(files, QStringLiteral("slides.pdf"), QByteArray(250000, 'x')),
                columnFile(files, QStringLiteral("words.txt"), "abc") });
        }
    } else if (view == QLatin1String("share")) {
        column->onShare();
    }
}

// Types a line at the end of the note after its file was made unwritable (a folder in its place),
// and saves at once: the column as the learner sees it when a save fails.
void failSave(NotesEditorView* editor, const QString& notePath)
{
    QFile::remove(notePath);
    QDir().mkpath(notePath);
    editor->setPreview(false);
    editor->editField()->setNoteCursor(NoteCursor::collapsed(int(editor->editField()->noteText().size())));
    editor->insertAtCursor(QStringLiteral("\nThe flight was delayed by fog."));
    QCoro::waitFor(editor->session()->saveNow());
}

} // namespace

int main(int argc, char** argv)
{
    const tools::TemporaryHome home;
    QApplication app(argc, argv);
    QApplication::setFont(AppTypography::defaultFont());
    QCommandLineParser parser;
    tools::addPictureOptions(parser, QStringLiteral("1280x800"));
    parser.addOption({ QStringLiteral("view"), kColumnViews.join(QStringLiteral(", ")), QStringLiteral("view"),
        QStringLiteral("column") });
    parser.addOption({ QStringLiteral("phone"), QStringLiteral("The phone layout of the column.") });
    parser.process(app);
    const QString output = parser.value(QStringLiteral("output"));
    const std::optional<QSize> windowSize = tools::sizeFrom(parser.value(QStringLiteral("size")));
    const QString view = parser.value(QStringLiteral("view"));
    if (output.isEmpty() || !windowSize || !kColumnViews.contains(view)) {
        std::fprintf(stderr, "usage: notes_column_screenshot --output FILE.png [--size WxH] [--phone] [--view %s]\n",
            qPrintable(kColumnViews.join(QLatin1Char('|'))));
        return 2;
    }

    // The service is a closed loopback port: nothing the column asks for reaches a real one.
    AppConfig config = AppConfig::fromEnvironment();
    config.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
    ProviderContainer container(
        { sessionControllerProvider.overrideWith([] { return std::make_unique<tools::LocalToolSession>(); }),
            appConfigProvider.overrideWithValue(config) });
    const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
    const qint64 article = QCoro::waitFor(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(QStringLiteral("Reading notes")),
            .fileName = std::optional<QString>(QStringLiteral("shot.md")) })));
    const QString notes = QCoro::waitFor(container.read(appPathsProvider)->notes());
    QCoro::waitFor(LocalNoteFileStore(notes).save(QStringLiteral("shot"), kColumnNote));

    // The page state outlives the window whose column reads it.
    std::unique_ptr<NotesLibraryPageState> state;
    QWidget window;
    window.resize(*windowSize);
    fillBackground(&window, Qt::white);
    auto* page = new QWidget(&window);
    page->setGeometry(QRect(QPoint(0, 0), *windowSize));
    auto* overlays = new OverlayHost(container.read(clockProvider), &window);
    overlays->setGeometry(QRect(QPoint(0, 0), *windowSize));
    state = std::make_unique<NotesLibraryPageState>(PageContext { &container, nullptr, overlays }, page);
    auto* column = new NotesEditorColumn(state.get(), parser.isSet(QStringLiteral("phone")), page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
    window.show();
    overlays->raise();

    state->onSelectDoc(QStringLiteral("shot"), article, QStringLiteral("Reading notes"));
    for (int round = 0; round < 100 && column->editor()->session()->isLoading(); ++round) {
        tools::spinEventLoop(1);
    }
    const bool saveFailed = view == QLatin1String("save-failed");
    state->update([&] {
        state->_showRightPanel = false;
        // The failed save is shown alone, without the AI bar's states over it.
        state->_translating = !saveFailed;
        if (!saveFailed) {
            state->_aiError = QStringLiteral("AI深度解析失败: 服务暂时不可用");
        }
    });
    tools::spinEventLoop(4);
    const QTemporaryDir files;
    if (saveFailed) {
        failSave(column->editor(), notes + QStringLiteral("/shot.md"));
    } else {
        showColumnView(view, column, overlays, files);
    }
    tools::spinEventLoop(8);
    QPixmap picture(window.size());
    window.render(&picture);
    const bool saved = picture.save(output);
    overlays->clearSnackBars();
    return saved ? 0 : 1;
}
