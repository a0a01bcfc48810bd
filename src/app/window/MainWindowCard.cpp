// The card over the background picture: the main panel (status, progress,
// question, release notes) and the settings panel in its place.
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>

#include "app/window/BoundMembers.h"
#include "app/window/CaretLineEdit.h"
#include "app/window/Controls.h"
#include "app/window/ElidedLabel.h"
#include "app/window/MainWindow.h"
#include "app/window/ScrollStop.h"
#include "app/window/Stone.h"
#include "app/window/StyleClass.h"
#include "app/window/WrapLayout.h"
#include "app/window/WrappedText.h"

namespace aw {

namespace {

const QString kDim = QStringLiteral("dim");
constexpr int kCardWidth = 420;
// A file name keeps this many characters before its "…".
constexpr int kFileNameKept = 8;
constexpr int kLineHeight = 16;

QProgressBar* Bar(const QString& name, int height, const QStringList& classes) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    StyleClass::Add(*bar, classes);
    return bar;
}

// A line of two texts: `left` takes the width left over, `right` its own.
QWidget* TextPair(QWidget* left, QLabel* right) {
    QWidget* row = Controls::Row(QString(), {}, 0);
    right->setContentsMargins(8, 0, 0, 0);
    Controls::LayoutOf(*row).addWidget(left, 1);
    Controls::LayoutOf(*row).addWidget(right);
    return row;
}

}  // namespace

QWidget* MainWindow::BuildCard() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(kCardWidth);
    // The two panels lie on top of each other; one of them shows at a time.
    auto* panels = new QGridLayout(card);
    panels->setContentsMargins(1, 1, 1, 1);
    // A message longer than the card is high scrolls, the notes' share
    // first: every line of it stays in reach on a small screen at a large
    // scale.
    main_scroll_ = new ScrollStop(QStringLiteral("mainScroll"), BuildMainPanel());
    panels->addWidget(main_scroll_, 0, 0);
    // Bound once it is in the card: shown while it had no parent, it would
    // open as an empty window of its own.
    binder_.Visible(*main_scroll_, BoundMembers::ShowSettings, /*negate=*/true);
    panels->addWidget(BuildSettingsPanel(), 0, 0);
    return card;
}

QWidget* MainWindow::BuildMainPanel() {
    // 12, 12, 12, 10 inside the card, with its scroll area's frame.
    QWidget* panel = Controls::Column(QStringLiteral("mainPanel"), {11, 11, 11, 9}, 0);
    QBoxLayout& column = Controls::LayoutOf(*panel);
    column.addWidget(BuildStatus());
    column.addWidget(BuildProgress());
    column.addWidget(BuildQuestion());
    column.addSpacing(10);
    column.addWidget(BuildNotes(), 1);
    return panel;
}

QWidget* MainWindow::BuildStatus() {
    QWidget* group = Controls::Column(QStringLiteral("statusGroup"), {}, 3);
    auto* status = new WrappedText({QStringLiteral("status")});
    status->setObjectName(QStringLiteral("status"));
    binder_.Class(*status, QStringLiteral("warn"), BoundMembers::IsWarn);
    binder_.Class(*status, QStringLiteral("bad"), BoundMembers::IsBad);
    binder_.Text(*status, BoundMembers::Status);
    auto* detail = new WrappedText({kDim});
    detail->setObjectName(QStringLiteral("detail"));
    // Keeps its place when the detail is empty.
    detail->setMinimumHeight(15);
    binder_.Text(*detail, BoundMembers::Detail);
    Controls::LayoutOf(*group).addWidget(status);
    Controls::LayoutOf(*group).addWidget(detail);
    return group;
}

QWidget* MainWindow::BuildProgress() {
    QWidget* group = Controls::Column(QStringLiteral("progress"), {0, 8, 0, 0}, 4);
    binder_.Visible(*group, BoundMembers::ShowProgress);
    QProgressBar* overall = Bar(QStringLiteral("overall"), 13, {QStringLiteral("stone")});
    binder_.Value(*overall, BoundMembers::Overall);
    auto* file_name = new ElidedLabel(ElidedLabel::Cut::Middle, kFileNameKept);
    file_name->setObjectName(QStringLiteral("fileName"));
    StyleClass::Add(*file_name, {kDim});
    binder_.Text(*file_name, BoundMembers::FileName);
    QLabel* percent = Controls::Label(QString(), {kDim});
    percent->setObjectName(QStringLiteral("percent"));
    binder_.Text(*percent, BoundMembers::Percent);
    QProgressBar* file =
        Bar(QStringLiteral("fileBar"), 7, {QStringLiteral("stone"), QStringLiteral("thin")});
    binder_.Value(*file, BoundMembers::FileProgress);
    auto* bytes = new ElidedLabel(ElidedLabel::Cut::End);
    bytes->setObjectName(QStringLiteral("bytes"));
    StyleClass::Add(*bytes, {kDim});
    binder_.Text(*bytes, BoundMembers::BytesText);
    QLabel* eta = Controls::Label(QString(), {kDim});
    eta->setObjectName(QStringLiteral("eta"));
    binder_.Text(*eta, BoundMembers::EtaText);

    QBoxLayout& column = Controls::LayoutOf(*group);
    column.addWidget(overall);
    column.addWidget(TextPair(file_name, percent));
    column.addWidget(file);
    column.addWidget(TextPair(bytes, eta));
    return group;
}

QWidget* MainWindow::BuildQuestion() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("question"));
    StyleClass::Add(*box, {QStringLiteral("alert")});
    binder_.Bind(BoundMembers::Prompt, [box](const std::optional<aw::Prompt>& prompt) {
        StyleClass::Set(*box, QStringLiteral("bad"), prompt && prompt->IsBad());
    });
    auto* column = new QVBoxLayout(box);
    // The border's pixel and the padding 9, 8, 9, 8 inside it.
    column->setContentsMargins(10, 9, 10, 9);
    column->setSpacing(8);
    auto* text = new WrappedText({}, kLineHeight);
    text->setObjectName(QStringLiteral("questionText"));
    binder_.Bind(BoundMembers::Prompt, [text](const std::optional<aw::Prompt>& prompt) {
        text->setText(prompt ? QString::fromStdString(prompt->Text) : QString());
    });
    answers_ = new QWidget;
    answers_->setObjectName(QStringLiteral("answers"));
    new WrapLayout(answers_, 6);
    binder_.Bind(BoundMembers::Prompt, [this](const std::optional<aw::Prompt>&) { ShowAnswers(); });
    column->addWidget(text);
    column->addWidget(answers_);

    QWidget* row = Controls::WithMargins(box, {0, 10, 0, 0});
    row->setObjectName(QStringLiteral("questionRow"));
    binder_.Visible(*row, BoundMembers::HasPrompt);
    return row;
}

void MainWindow::ShowAnswers() {
    QWidget& answers = *answers_;
    // The old buttons may be the one whose click closed the question: they
    // leave the box now and are deleted once that click is over.
    for (QPushButton* old : answers.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        answers.layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const std::optional<aw::Prompt>& prompt = model_.Prompt();
    if (!prompt || !prompt->Actions) {
        return;
    }
    for (const PromptAction& action : *prompt->Actions) {
        QStringList classes;
        if (action.Primary) {
            classes.append(QStringLiteral("go"));
        }
        QPushButton* button = Controls::Button(QString::fromStdString(action.Label), classes);
        button->setObjectName(QString::fromStdString("answer-" + action.Id));
        connect(button, &QPushButton::clicked, button,
                [command = action.Command] { command.Execute(); });
        answers.layout()->addWidget(button);
    }
}

QWidget* MainWindow::BuildNotes() {
    auto* notes = new QFrame;
    notes->setObjectName(QStringLiteral("notes"));
    // The notes take the height that the rows above leave, down to none:
    // the status, the progress and the question always keep theirs.
    notes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(notes);
    // The padding 9, 7, 9, 7 inside the border's pixel; the title and the
    // text lie one more pixel in, the text inside its scroll area's frame.
    column->setContentsMargins(9, 7, 9, 7);
    column->setSpacing(0);
    QLabel* title = Controls::Label(QString());
    title->setObjectName(QStringLiteral("newsTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setContentsMargins(1, 1, 1, 3);
    binder_.Text(*title, BoundMembers::NewsTitle);
    auto* text = new WrappedText({kDim}, kLineHeight);
    text->setObjectName(QStringLiteral("notesText"));
    binder_.Text(*text, BoundMembers::NewsText);
    auto* scroll = new ScrollStop(QStringLiteral("notesScroll"), text);
    column->addWidget(title);
    column->addWidget(scroll, 1);
    return notes;
}

QWidget* MainWindow::BuildSettingsPanel() {
    QWidget* panel = Controls::Column(QStringLiteral("settingsPanel"), {12, 12, 12, 12}, 6);
    binder_.Visible(*panel, BoundMembers::ShowSettings);
    QLabel* heading = Controls::Label(QStringLiteral("Settings"), {QStringLiteral("status")});
    QLabel* folder_label = Controls::Label(QStringLiteral("Install folder"));
    folder_label->setContentsMargins(0, 6, 0, 0);
    auto* explanation = new WrappedText({kDim});
    explanation->setText(QStringLiteral(
        "The client is installed in its client folder. A new folder starts with a fresh install."));
    auto* error = new WrappedText;
    error->setObjectName(QStringLiteral("settingsError"));
    binder_.Bind(BoundMembers::SettingsError, [error](const std::optional<std::string>& text) {
        error->setText(text ? QString::fromStdString(*text) : QString());
        error->setHidden(!text);
    });
    QWidget* buttons = Controls::Row(QStringLiteral("settingsButtons"), {0, 6, 0, 0}, 6);
    QPushButton* save = CommandButton(QStringLiteral("Save"), BoundMembers::SaveSettingsCommand,
                                      {QStringLiteral("go")});
    save->setObjectName(QStringLiteral("Save"));
    cancel_ = CommandButton(QStringLiteral("Cancel"), BoundMembers::CancelSettingsCommand);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    Controls::LayoutOf(*buttons).addWidget(save);
    Controls::LayoutOf(*buttons).addWidget(cancel_);
    Controls::LayoutOf(*buttons).addStretch(1);
    QLabel* version = Controls::Label(QString(), {kDim});
    version->setObjectName(QStringLiteral("launcherVersion"));
    version->setContentsMargins(0, 14, 0, 0);
    binder_.Text(*version, BoundMembers::LauncherVersionText);

    QBoxLayout& column = Controls::LayoutOf(*panel);
    for (QWidget* line : {static_cast<QWidget*>(heading), static_cast<QWidget*>(folder_label),
                          static_cast<QWidget*>(explanation), BuildFolderRow(),
                          static_cast<QWidget*>(error), buttons, static_cast<QWidget*>(version)}) {
        column.addWidget(line);
    }
    column.addStretch(1);
    return panel;
}

QWidget* MainWindow::BuildFolderRow() {
    QWidget* row = Controls::Row(QStringLiteral("folderRow"), {}, 6);
    auto* box = new CaretLineEdit(QColor::fromRgba(Stone::kGold));
    box->setObjectName(QStringLiteral("folder"));
    // Every edit goes into the view model at once; every change of the view
    // model's folder shows in the box (a box that already shows it keeps its
    // caret where it is).
    connect(box, &QLineEdit::textEdited, box, [this](const QString& text) {
        std::invoke(BoundMembers::InstallFolder.SetValue, model_, text.toStdString());
    });
    binder_.Bind(BoundMembers::InstallFolder.Name, BoundMembers::InstallFolder.Get,
                 [box](const std::string& folder) {
                     const QString shown = QString::fromStdString(folder);
                     if (box->text() != shown) {
                         box->setText(shown);
                     }
                 });
    browse_ = Controls::Button(QStringLiteral("Browse"));
    browse_->setObjectName(QStringLiteral("Browse"));
    connect(browse_, &QPushButton::clicked, this, &MainWindow::OnBrowse);
    Controls::LayoutOf(*row).addWidget(box, 1);
    Controls::LayoutOf(*row).addWidget(browse_);
    return row;
}

}  // namespace aw
