// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenFixture.h"

#include "screens/signin/SignIn.h"
#include "screens/theme/Theme.h"
#include "work/OpenProject.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

namespace {

// Receives what the screens hand to the browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening and emptied by SetUp, because the catcher itself serves all
    // tests.
    std::vector<QUrl> urls;
public Q_SLOTS:
    void openUrl(const QUrl &url) { urls.push_back(url); }
};

// Made by the first suite and kept from then on, since the registered URL handlers go on pointing
// at it.
LinkCatcher *catcher = nullptr;
// Owned by the running suite: made in SetUpTestSuite, deleted in TearDownTestSuite and lent to
// Client for each test.
HttpSession *http = nullptr;

// Whether widget belongs to root's window or to a sheet opened over it.
bool belongsTo(const QWidget *widget, const QWidget *root) {
    // Follows QObject parents, which lead from a sheet to the window that owns it even though the
    // sheet is a window of its own.
    for (const QObject *at = widget; at; at = at->parent())
        if (at == root)
            return true;
    return false;
}

// Works only while a test runs, since there is no current test info otherwise. Parameterized names
// contain slashes, which would turn into folders in a path: "Texts/Words.Name/0" becomes
// "Texts_Words.Name_0".
QString testName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name());
    return name.replace(u'/', u'_');
}

} // namespace

void pump() {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents() does not reliably carry out deleteLater() when called outside a running
    // event loop, so deferred deletions are sent explicitly. Without this, closed widgets could
    // still be found.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The condition is tested before the time, so one that already holds returns true without running
// any events, even with a limit of zero. The steady clock keeps changes of the system time from
// affecting the limit.
bool spin(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pump();
    }
    return true;
}

QString accessibleName(QWidget *widget) {
    QString name = widget->accessibleName();
    // The accessibility interface also knows names that were never set by hand, such as a button's
    // own text, so its answer replaces the property.
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget))
        name = face->text(QAccessible::Name);
    // A button's "&" marks its mnemonic; elsewhere it is the text's own.
    if (qobject_cast<QAbstractButton *>(widget))
        name.remove(u'&');
    return name;
}

// With after given, the new window plays the same computer after a restart: it shares the support
// folder and starts with copies of the stored keys and preferences. The folder is held by a shared
// pointer, so it survives when the earlier window is destroyed.
Window::Window(const screens::AccountPage &page, QString email, const Window *after)
    : support(after ? after->support : std::make_shared<QTemporaryDir>()),
      host(std::make_unique<MemoryPlatform>(support->path())), address(std::move(email)) {
    if (after) {
        host->keys.items = after->host->keys.items;
        host->prefs.values = after->host->prefs.values;
    }
    desk = std::make_unique<screens::Desk>(*host, page);
    desk->resize(1050, 765);
    desk->show();
    QApplication::processEvents();
}

// The desk was built on *host, so it has to go first; the event turn then lets work left by its
// closing finish while the host still exists.
Window::~Window() {
    desk.reset();
    QApplication::processEvents();
}

QList<QWidget *> Window::all(const QString &name) const {
    // Widgets added to a shown layout appear on the next turn of the event loop.
    pump();
    QList<QWidget *> found;
    // Sheets are top-level widgets, so searching the desk alone is not enough, and belongsTo()
    // keeps out the windows of other Window objects.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !belongsTo(top, desk.get()))
            continue;
        QList<QWidget *> candidates = top->findChildren<QWidget *>();
        candidates.prepend(top);
        for (QWidget *widget : candidates)
            if (widget->isVisible() && accessibleName(widget) == name)
                found.append(widget);
    }
    return found;
}

// Unlike all(), this also finds hidden widgets, looks only below the desk and does not run the
// event loop first. It gives the first match or null.
QWidget *Window::anywhere(const QString &name) const {
    for (QWidget *widget : desk->findChildren<QWidget *>())
        if (accessibleName(widget) == name)
            return widget;
    return nullptr;
}

// Status lines are known by their accessible description and not by their text, so both progress
// and failure messages are found whatever they say.
QList<QLabel *> Window::statusLines() const {
    pump();
    QList<QLabel *> found;
    for (QLabel *label : desk->findChildren<QLabel *>())
        if (label->isVisible() && (label->accessibleDescription() == screens::statusDescription ||
                                   label->accessibleDescription() == screens::failureDescription))
            found.append(label);
    return found;
}

QLabel *Window::status() const {
    const QList<QLabel *> lines = statusLines();
    return lines.isEmpty() ? nullptr : lines.first();
}

// Returns false for a missing or disabled button, so a test can assert that an action was really
// possible.
bool Window::click(const QString &name) const {
    auto *button = find<QAbstractButton>(name);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void Window::type(const QString &name, const QString &text) const {
    auto *field = find<QLineEdit>(name);
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    // Selecting everything and pressing Backspace empties the field, so the new text replaces the
    // old. Keys are used instead of setText() so that the field reports edits as it does for a
    // person typing. A name that is not found leaves everything unchanged.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Returns false if the model is still busy when spin() reaches its limit.
bool Window::settle() const {
    return spin([this] { return !m().busy(); });
}

void ScreenTest::SetUpTestSuite() {
    service = new DevService();
    // One HTTP session for the process, as in the application; the windows come and go around it.
    http = makeSystemHttp().release();
    // The handlers are registered for the whole process, so later suites reuse the first catcher.
    if (!catcher) {
        catcher = new LinkCatcher;
        QDesktopServices::setUrlHandler(u"http"_s, catcher, "openUrl");
        QDesktopServices::setUrlHandler(u"https"_s, catcher, "openUrl");
    }
}

void ScreenTest::TearDownTestSuite() {
    delete service;
    service = nullptr;
    delete http;
    http = nullptr;
}

void ScreenTest::SetUp() {
    catcher->urls.clear();
    // Client's address and network are static, shared by all windows, so they are set again before
    // each test.
    Client::setBase(QUrl(service->baseUrl()));
    Client::setNetwork(http);
}

void ScreenTest::TearDown() {
    // The windows close while the network is still set, so work that ends with them can still use
    // it; only after two event turns is the pointer taken away.
    windows.clear();
    QApplication::processEvents();
    QApplication::processEvents();
    Client::setNetwork(nullptr);
}

screens::AccountPage ScreenTest::page() { return screens::AccountPage(QUrl(service->accountPage())); }

const std::vector<QUrl> &ScreenTest::opened() const { return catcher->urls; }

Window &ScreenTest::window(const QString &role) {
    const QString email = role + QString::number(++accounts) + u"@example.com"_s;
    service->addAccount(email, screenPassword);
    windows.push_back(std::make_unique<Window>(page(), email));
    // The reference stays valid when further windows are added, because the vector holds pointers
    // and moves only those.
    return *windows.back();
}

Window &ScreenTest::restart(Window &other) {
    // The first one closes before the next one starts, as an application would.
    other.root().leave();
    // Built while other still exists, since the constructor copies its keys and preferences.
    auto next = std::make_unique<Window>(page(), other.email(), &other);
    // Destroys the window, so the caller must drop its reference to other and go on with the
    // returned one.
    close(other);
    windows.push_back(std::move(next));
    spin([&] { return !windows.back()->m().busy(); });
    return *windows.back();
}

void ScreenTest::close(Window &window) {
    for (auto it = windows.begin(); it != windows.end(); ++it)
        if (it->get() == &window) {
            // Erasing ends the loop at once because the iterator is no longer valid. A window that
            // is not in the list is left alone.
            windows.erase(it);
            return;
        }
}

// Fixed colours, so that dark screens look alike whatever theme the desktop uses.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    // setColor() without a group sets all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return dark;
}

void shotOf(QWidget *what, const QString &name) {
    const QDir folder(QStringLiteral(TL_SCREENSHOTS_DIR));
    folder.mkpath(u"."_s);
    pump();
    // The test name in front keeps pictures of different tests apart; using a name twice within
    // one test replaces the first picture.
    const QString path = folder.filePath(testName() + u'-' + name + u".png"_s);
    EXPECT_TRUE(what->grab().save(path)) << "could not save " << path.toStdString();
}

void ScreenTest::shot(const Window &window, const QString &name, QWidget *what) {
    // Without a particular widget the whole window is taken.
    shotOf(what ? what : &window.root(), name);
}

// Starts at the password step and ends with a client in the session. A failed assertion leaves
// only this function, so a caller that cannot go on has to check for it.
void ScreenTest::signIn(Window &window, bool remember) {
    ASSERT_TRUE(window.shows(u"Email"_s)) << "not on the password step";
    window.type(u"Email"_s, window.email());
    window.type(u"Password"_s, screenPassword);
    ASSERT_TRUE(window.click(u"Continue"_s));
    ASSERT_TRUE(window.settle());
    if (window.m().session().client())
        return; // a remembered computer skips the code step
    ASSERT_EQ(window.m().message(), enterCodeText);
    window.type(u"Authenticator code"_s, service->code(window.email()));
    // Clicking toggles the box, so it is clicked only when not yet ticked. Passing false does not
    // untick a box that is already set.
    if (remember && !window.m().form().remember()) {
        ASSERT_TRUE(window.click(screens::rememberLabel(window.m().form().days())));
    }
    ASSERT_TRUE(window.click(u"Verify and sign in"_s));
    ASSERT_TRUE(window.settle());
    ASSERT_TRUE(window.m().session().client()) << window.m().message().toStdString();
}

// Needs a signed-in window, because the client is used without a check. A failure is recorded
// without stopping the test, since the function returns a value, and an unlisted project yields an
// empty Project.
Project ScreenTest::createAndOpen(Window &window, const QString &mode, const QString &name) {
    const QString id = await(window.m().session().client()->createProject(mode, name));
    const QList<Project> listed = await(window.m().session().client()->list());
    // Hands the fresh list to the session directly, so that the button to open the new project is
    // there to be clicked.
    window.m().session().setProjects(listed);
    for (const Project &project : listed)
        if (project.id == id) {
            EXPECT_TRUE(window.click(u"Open "_s + project.label()));
            return project;
        }
    ADD_FAILURE() << "the new project is not listed";
    return {};
}

// Needs a selected project, which is dereferenced without a check. Opening must settle at the
// start stage before a key can be made, and the vault exists only once unlock() has finished.
void ScreenTest::unlockWithNewKey(Window &window) {
    Model &model = window.m();
    model.run([&model](Cancel cancel) { return openProject(model, *model.selected(), cancel); });
    ASSERT_TRUE(window.settle());
    ASSERT_EQ(model.opening().stage, Opening::Stage::start) << model.message().toStdString();
    // This is a copy: the new key and both flags reach the model only through setOpening(), which
    // therefore has to come before unlock().
    Opening opening = model.opening();
    opening.generate();
    opening.accessed = true;
    opening.savedCopy = true;
    model.setOpening(opening);
    model.run([&model](Cancel cancel) { return unlock(model, cancel); });
    ASSERT_TRUE(window.settle());
    ASSERT_TRUE(model.vault()) << model.message().toStdString();
}

} // namespace tl::test

#include "ScreenFixture.moc"
