// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/starter/StarterPrompt.h"

#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/ScrollColumn.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
constexpr int columnWidth = 670;
constexpr int padding = 30;
constexpr int spacing = 16;
constexpr int promptPadding = 18;
// The prompt's box never gets shorter than this many of its lines: a smaller view scrolls as a whole.
constexpr int leastPromptLines = 4;

// The prompt's own scrolling area. It asks the column for a few lines only and may grow to the whole prompt, so
// the column gives it what the view has left: in a short view (the desk's sheet) the prompt scrolls inside its
// box and "Copy prompt" stays in sight under it; in a tall one the box is as tall as the prompt.
class PromptView final : public QScrollArea {
public:
    explicit PromptView(QWidget *parent) : QScrollArea(parent) {}

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), leastHeight()}; }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), leastHeight()}; }

    // After the prompt's text changed.
    void fit() {
        setMaximumHeight(std::max(leastHeight(), wholeHeight()));
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            fit();
    }

private:
    int wholeHeight() const {
        const QWidget *text = widget();
        return text ? text->heightForWidth(viewport()->width()) + 2 * frameWidth() : 0;
    }
    int leastHeight() const {
        return std::min(wholeHeight(), fontMetrics().lineSpacing() * leastPromptLines + 2 * frameWidth());
    }
};
} // namespace

StarterPrompt::StarterPrompt(Client client, QList<Project> projects, QString selection, Clipboard &clipboard,
                             QWidget *parent)
    : QScrollArea(parent), client(std::move(client)), projects(std::move(projects)), chosen(std::move(selection)),
      clipboard(clipboard) {
    setObjectName(u"starterPrompt"_s);
    QVBoxLayout *column = scrollColumn(this, columnWidth, padding, spacing);
    QWidget *body = column->parentWidget();

    auto *title = new QLabel(tr("Starter Prompt for AI"), body);
    title->setWordWrap(true);
    theme::text(title, TextStyle::largeTitle, QFont::Bold);
    column->addWidget(title);
    auto *intro = new QLabel(tr("Paste this introduction into ChatGPT, Claude or another assistant. Then attach only "
                                "the material you want it to see."),
                             body);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(10);
    auto *pickerLabel = new QLabel(tr("Project"), body);
    picker = new QComboBox(body);
    picker->setAccessibleName(tr("Project"));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setMinimumContentsLength(16);
    picker->addItem(generalIntroductionText, QString());
    for (const Project &project : std::as_const(this->projects))
        picker->addItem(project.label(), project.id);
    picker->setCurrentIndex(std::max(0, picker->findData(chosen)));
    pickerLabel->setBuddy(picker);
    connect(picker, &QComboBox::activated, this,
            [this](int index) { setSelection(picker->itemData(index).toString()); });
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    auto *leaves =
        new QLabel(tr("The prompt uses your role and backup choices. It leaves out names, files and secrets. "
                      "It doesn’t connect your AI to Tessaloom."),
                   body);
    leaves->setWordWrap(true);
    theme::secondary(leaves);
    column->addWidget(leaves);

    promptBox = new QWidget(body);
    promptBox->setObjectName(u"promptBox"_s);
    theme::filled(promptBox);
    auto *boxLayout = new QVBoxLayout(promptBox);
    boxLayout->setContentsMargins(promptPadding, promptPadding, promptPadding, promptPadding);
    // The box grows no taller than its prompt.
    boxLayout->setSizeConstraint(QLayout::SetMaximumSize);
    // The prompt scrolls inside its box when the view is short (the desk's sheet), so that "Copy prompt"
    // stays in sight under it.
    promptScroll = new PromptView(promptBox);
    promptScroll->setObjectName(u"promptScroll"_s);
    promptScroll->setWidgetResizable(true);
    promptScroll->setFrameShape(QFrame::NoFrame);
    promptScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    theme::setRole(promptScroll, style::Role::plain);
    promptText = new QLabel(promptScroll);
    promptText->setObjectName(u"promptText"_s);
    // The service's words, shown as they are: never read as markup.
    promptText->setTextFormat(Qt::PlainText);
    promptText->setWordWrap(true);
    promptText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    promptText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    promptText->setAccessibleName(tr("Prompt"));
    promptScroll->setWidget(promptText);
    boxLayout->addWidget(promptScroll);
    // The box takes what the view leaves, up to the whole prompt; the stretch below takes the rest.
    column->addWidget(promptBox, 1);
    copyButton = new QPushButton(tr("Copy prompt"), body);
    theme::primary(copyButton);
    connect(copyButton, &QPushButton::clicked, this, &StarterPrompt::copy);
    column->addWidget(copyButton, 0, Qt::AlignLeft);

    statusLine = new QLabel(body);
    statusLine->setObjectName(u"promptStatus"_s);
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setWordWrap(true);
    theme::secondary(statusLine);
    column->addWidget(statusLine);
    column->addStretch(0);
    showState();
}

StarterPrompt::~StarterPrompt() {
    // The request in flight ends with the view, which it no longer touches.
    guard.end();
    loading.cancel();
}

void StarterPrompt::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    if (started)
        return;
    started = true;
    load();
}

void StarterPrompt::setSelection(const QString &value) {
    if (value == chosen)
        return;
    chosen = value;
    const int index = picker->findData(chosen);
    if (picker->currentIndex() != index)
        picker->setCurrentIndex(index);
    started = true;
    load();
}

void StarterPrompt::load() {
    loading.cancel();
    loading = Cancel();
    const quint64 round = ++rounds;
    received.reset();
    line = preparingPromptText;
    showState();
    fetch(chosen, loading, round);
}

QCoro::Task<void> StarterPrompt::fetch(QString project, Cancel cancel, quint64 round) {
    const Watch watch = guard.watch();
    const Client session = client;
    // Whether this answer is still the one wanted: not cancelled, the view still there, no later choice.
    const auto current = [&] { return !cancel.cancelled() && watch && rounds == round; };
    std::optional<QString> answer;
    try {
        answer = (co_await session.starter(project, cancel)).prompt;
    } catch (...) {
    }
    if (!current())
        co_return;
    if (answer) {
        text = *answer;
        received = project;
        line.clear();
    } else {
        // The old prompt stays hidden: nothing valid shows until a choice loads.
        line = promptFailedText;
    }
    showState();
}

void StarterPrompt::copy() {
    bool copied = false;
    try {
        clipboard.clear();
        clipboard.write(text, false);
        // Only what can be read back was written.
        copied = clipboard.text() == text;
    } catch (const Failure &) {
        copied = false;
    }
    line = copied ? promptCopiedText : copyManuallyText;
    showState();
}

void StarterPrompt::showState() {
    const bool shown = received && *received == chosen;
    if (promptText->text() != text) {
        promptText->setText(text);
        static_cast<PromptView *>(promptScroll)->fit();
    }
    promptBox->setVisible(shown);
    copyButton->setVisible(shown);
    statusLine->setText(line);
    statusLine->setVisible(!line.isEmpty());
    Q_EMIT changed();
}

} // namespace tl::screens
