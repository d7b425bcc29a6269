// Signing in and out, and the account calls of project home: the project list, creating and joining
// a project, its people and invitations.

#include "Command.h"
#include "Online.h"
#include "OnlineProject.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString notRememberedHereText =
    QStringLiteral("This service doesn’t remember logins, so the session ends with this command.");


const QString projectAddedText = u"Project added."_s;
const QString projectAddedRefreshText = u"Project added. Refresh to see the updated list."_s;
const QString invitationQueuedText = u"Invitation queued."_s;
const QString accessRemovedText = u"Access removed."_s;
const QString refreshMembersNote = u" Refresh to check the member list."_s;
const QString alreadyOwnerText = u"You already own this project. Enter a teammate’s email."_s;
const QString ownerRole = u"Owner"_s;
const QString memberRole = u"Member"_s;
const QStringList creatableStorage = {storageHybrid, storageCloud, storagePrivate};

const QString passwordPrompt = u"Password: "_s;
const QString codePrompt = u"Six-digit code: "_s;
const QString invitationPrompt = u"Invitation key: "_s;

QString role(bool owner) { return owner ? ownerRole : memberRole; }

// The project list again after a change; a failure other than an expired session becomes fallback.
QCoro::Task<void> reloadProjects(Model &model, Client client, QString fallback, Cancel cancel) {
    try {
        // A named fetch: g++ 12 destroys a lambda temporary inside a co_await expression twice.
        Model::Fetch fetch = [client](Cancel c) { return client.list(c); };
        co_await model.loadProjects(client, fetch, cancel);
    } catch (const Client::ExpiredSession &) {
        throw;
    } catch (const Cancelled &) {
        throw;
    } catch (const Failure &) {
        throw Problem(fallback);
    }
}

void login(OnlineSession &session, const Arguments &arguments, const Output &output) {
    Model &model = session.model();
    if (!arguments.flag(u"password-stdin"_s) && !interactive())
        throw UsageError(u"Give --password-stdin to read the password from standard input."_s);
    model.setEmail(arguments.positional(0).trimmed());
    model.setPassword(readSecretLine(passwordPrompt));
    session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    if (!model.client()) {
        // The account's authenticator is not set up yet: the website shows its QR code.
        if (model.needsSetup() || !model.ticket())
            throw Problem(model.message());
        const std::optional<QString> code = arguments.value(u"code"_s);
        model.setCode(code ? code->trimmed() : readSecretLine(codePrompt).trimmed());
        // As the check box, offered only when the service remembers logins for a day or more.
        model.setRemember(arguments.flag(u"remember"_s) && model.days() >= 1);
        session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    }
    // Only a remembered login outlasts this command: one asked for and not kept is a failure.
    if (arguments.flag(u"remember"_s) && !model.persistent())
        throw Problem(model.message().isEmpty() ? notRememberedHereText : model.message());
    output.record({{u"email"_s, model.email()},
                   {u"remembered"_s, model.persistent()},
                   {u"days"_s, model.days()},
                   {u"message"_s, model.message()}});
}

// Forgets the remembered session on this machine (the device stays known to the service) and ends it
// on the service; nothing is left to resume afterwards, whether or not the service could be reached.
void logout(OnlineSession &session, const Arguments &, const Output &) {
    Model &model = session.model();
    try {
        session.resume();
    } catch (const Problem &) {
        // Nothing to resume, or resumed with a project list that failed: the session is ended either way.
    }
    if (model.client()) {
        const Client client = *model.client();
        session.perform([client](Cancel cancel) -> QCoro::Task<void> {
            try {
                co_await client.logout(cancel);
            } catch (const Cancelled &) {
                throw;
            } catch (const Failure &) {
                // As the desk's sign-out: the answer and its failure are ignored.
            }
        });
    }
    model.logins().forgetSession();
}

void projects(OnlineSession &session, const Arguments &, const Output &output) {
    for (const Workspace &project : session.model().projects())
        output.record({{u"id"_s, project.id},
                       {u"label"_s, project.label()},
                       {u"role"_s, role(project.owner)},
                       {u"storage"_s, project.storage},
                       {u"active"_s, project.active}});
}

void create(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const QString name = arguments.positional(0).trimmed();
    const QString mode = arguments.required(u"storage"_s);
    if (name.isEmpty())
        throw UsageError(u"Give the project a name."_s);
    if (!creatableStorage.contains(mode))
        throw UsageError(u"The storage is one of: "_s + creatableStorage.join(u", "_s) + u'.');
    Model &model = session.model();
    const Client client = session.client();
    auto created = std::make_shared<QString>();
    session.perform([&model, client, name, mode, created](Cancel cancel) -> QCoro::Task<void> {
        *created = co_await client.createWorkspace(mode, name, cancel);
        cancel.check();
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        model.setMessage(projectAddedText);
    });
    output.record({{u"id"_s, *created}, {u"message"_s, model.message()}});
}

void join(OnlineSession &session, const Arguments &, const Output &output) {
    const QString ticket = readSecretLine(invitationPrompt).trimmed();
    if (ticket.isEmpty())
        throw UsageError(u"Give the invitation key on standard input."_s);
    Model &model = session.model();
    const Client client = session.client();
    auto joined = std::make_shared<std::optional<QString>>();
    session.perform([&model, client, ticket, joined](Cancel cancel) -> QCoro::Task<void> {
        *joined = co_await client.joinWorkspace(ticket, cancel);
        cancel.check();
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        model.setMessage(projectAddedText);
    });
    output.record({{u"id"_s, joined->value_or(QString())}, {u"message"_s, model.message()}});
}

QCoro::Task<QList<WorkspaceMember>> loadMembers(Model &model, Client client, Workspace project, Cancel cancel) {
    QList<WorkspaceMember> members = co_await client.members(project, cancel);
    if (cancel.cancelled() || !model.client() || model.client()->token != client.token)
        throw Cancelled();
    co_return members;
}

void members(OnlineSession &session, const Arguments &arguments, const Output &output) {
    Model &model = session.model();
    const Workspace project = findProject(model, arguments.positional(0));
    const Client client = session.client();
    auto listed = std::make_shared<QList<WorkspaceMember>>();
    session.perform([&model, client, project, listed](Cancel cancel) -> QCoro::Task<void> {
        *listed = co_await loadMembers(model, client, project, cancel);
        model.setMessage(QString());
    });
    for (const WorkspaceMember &member : std::as_const(*listed))
        output.record({{u"email"_s, member.email}, {u"role"_s, role(member.owner)}});
}

// Runs one change of the member list, then lists the members again, as the people page does.
using MemberChange = std::function<QCoro::Task<void>(Client, Workspace, Cancel)>;

void changeMembers(OnlineSession &session, const Workspace &project, const QString &done, const MemberChange &change) {
    Model &model = session.model();
    const Client client = session.client();
    session.perform([&model, client, project, done, change](Cancel cancel) -> QCoro::Task<void> {
        co_await change(client, project, cancel);
        cancel.check();
        try {
            co_await loadMembers(model, client, project, cancel);
        } catch (const Client::ExpiredSession &) {
            throw;
        } catch (const Cancelled &) {
            throw;
        } catch (const Failure &) {
            throw Problem(done + refreshMembersNote);
        }
        model.setMessage(done);
    });
}

QString teammate(const Model &model, const QString &given) {
    const QString email = given.trimmed();
    if (!email.contains(u'@'))
        throw UsageError(u"Give a teammate’s e-mail address."_s);
    if (email.toLower() == model.email().trimmed().toLower())
        throw Problem(alreadyOwnerText);
    return email;
}

void invite(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Workspace project = findProject(session.model(), arguments.positional(0));
    const QString email = teammate(session.model(), arguments.positional(1));
    changeMembers(session, project, invitationQueuedText, [email](Client client, Workspace to, Cancel cancel) {
        return client.invite(email, to, cancel);
    });
    output.record({{u"message"_s, session.model().message()}});
}

void remove(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Workspace project = findProject(session.model(), arguments.positional(0));
    const QString email = arguments.positional(1).trimmed();
    changeMembers(session, project, accessRemovedText, [email](Client client, Workspace from, Cancel cancel) {
        return client.revoke(email, from, cancel);
    });
    output.record({{u"message"_s, session.model().message()}});
}

} // namespace

QList<OnlineCommand> accountCommands() {
    return {
        {u"login"_s, u"EMAIL [--password-stdin] [--code CODE] [--remember]"_s,
         {1, {u"password-stdin"_s, u"remember"_s}, {u"code"_s}, {}}, false, login},
        {u"logout"_s, QString(), {}, false, logout},
        {u"projects"_s, QString(), {}, true, projects},
        {u"create"_s, u"NAME --storage hybrid|cloud|private"_s, {1, {}, {u"storage"_s}, {}}, true, create},
        {u"join"_s, u"(the invitation key on standard input)"_s, {}, true, join},
        {u"members"_s, u"PROJECT"_s, {1, {}, {}, {}}, true, members},
        {u"invite"_s, u"PROJECT EMAIL"_s, {2, {}, {}, {}}, true, invite},
        {u"remove"_s, u"PROJECT EMAIL"_s, {2, {}, {}, {}}, true, remove},
    };
}

} // namespace tl::cli
