// SPDX-License-Identifier: GPL-3.0-or-later
// Signing in and out, and the account calls of project home: the project list, creating and joining
// a project, its people and invitations.

#include "Command.h"
#include "Online.h"
#include "OnlineProject.h"
#include "Settings.h"
#include "vault/Text.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString notRememberedHereText = QCoreApplication::translate(
    "Tessaloom", "This service doesn’t remember logins, so the session ends with this command.");
constexpr Text serviceNotKeptText{QT_TRANSLATE_NOOP(
    "Tessaloom", "The service address could not be kept in the settings: give --service to the next commands.")};
constexpr Text signedOutText{QT_TRANSLATE_NOOP("Tessaloom", "Signed out.")};
constexpr Text noProjectsText{
    QT_TRANSLATE_NOOP("Tessaloom", "No projects yet. Create one with “tessaloom-cli create NAME --storage MODE”, or "
                                   "join one with “tessaloom-cli join”.")};

constexpr Text projectAddedText{QT_TRANSLATE_NOOP("Tessaloom", "Project added.")};
constexpr Text projectAddedRefreshText{
    QT_TRANSLATE_NOOP("Tessaloom", "Project added. Refresh to see the updated list.")};
constexpr Text invitationQueuedText{QT_TRANSLATE_NOOP("Tessaloom", "Invitation queued.")};
constexpr Text accessRemovedText{QT_TRANSLATE_NOOP("Tessaloom", "Access removed.")};
constexpr Text refreshMembersNote{QT_TRANSLATE_NOOP("Tessaloom", " Refresh to check the member list.")};
constexpr Text alreadyOwnerText{
    QT_TRANSLATE_NOOP("Tessaloom", "You already own this project. Enter a teammate’s email.")};
constexpr Text ownerRole{QT_TRANSLATE_NOOP("Tessaloom", "Owner")};
constexpr Text memberRole{QT_TRANSLATE_NOOP("Tessaloom", "Member")};
// Used twice: create checks --storage against it, and the command's specification offers it as the
// completion choices. A mode added here is therefore both accepted and completed.
const QStringList creatableStorage = {storageHybrid, storageCloud, storagePrivate};

constexpr Text passwordPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Password: ")};
constexpr Text codePrompt{QT_TRANSLATE_NOOP("Tessaloom", "Six-digit code: ")};
constexpr Text invitationPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Invitation key: ")};

// The same word goes into the tables and into the JSON records, so a change of wording here also
// changes what scripts read.
QString role(bool owner) { return owner ? ownerRole : memberRole; }

// The project list again after a change; a failure other than an expired session becomes fallback.
QCoro::Task<void> reloadProjects(Model &model, Client client, QString fallback, Cancel cancel) {
    // Callers come here once the service has accepted their change, so an ordinary failure of the
    // list must not read as a failure of the change. It is replaced by fallback, which says that
    // the change was made. ExpiredSession and Cancelled are caught ahead of Failure and pass
    // through as they are.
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

// Signs in with one or two calls of model.signIn. The first sends e-mail and password; when it
// leaves a client in the session, the service wanted no code and the second is skipped. Otherwise
// the form holds a challenge, the code is added to the same form and signIn runs again. What
// follows reads the outcome from the model: whether the login is persistent, for how many days,
// and any message to pass on.
void login(OnlineSession &session, const Arguments &arguments, const Output &output) {
    Model &model = session.model();
    if (!arguments.flag(u"password-stdin"_s) && !interactive())
        throw UsageError(QCoreApplication::translate(
            "Tessaloom", "Give --password-stdin to read the password from standard input."));
    model.form().setEmail(arguments.positional(0).trimmed());
    // Not trimmed, unlike the e-mail address and the code, because spaces can be part of a
    // password.
    model.form().setPassword(readSecretLine(passwordPrompt));
    session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    if (!model.session().client()) {
        // The account's authenticator is not set up yet: the website shows its QR code.
        if (model.form().needsSetup() || !model.form().challenge())
            throw Problem(model.message());
        // --code is looked at only when the service asks for a code, so giving it on a computer
        // that needs none has no effect. Without it the code is one more secret line, read after
        // the password; a script must supply the two in that order.
        const std::optional<QString> code = arguments.value(u"code"_s);
        model.form().setCode(code ? code->trimmed() : readSecretLine(codePrompt).trimmed());
        // As the check box, offered only when the service remembers logins for a day or more.
        model.form().setRemember(arguments.flag(u"remember"_s) && model.form().days() >= 1);
        session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    }
    // Only a remembered login outlasts this command: one asked for and not kept is a failure.
    if (arguments.flag(u"remember"_s) && !model.session().persistent())
        throw Problem(model.message().isEmpty() ? notRememberedHereText : model.message());
    // What is stored is the address the client really used, whichever source it came from.
    // chooseService finds it through rememberedService, so the next command without --service goes
    // to the service that issued this login. A failure is only a warning: the login itself has
    // been kept.
    if (model.session().persistent() && !rememberService(Client::base().toString()))
        writeError(serviceNotKeptText);
    QString text;
    if (model.session().persistent())
        text = QCoreApplication::translate("Tessaloom", "Signed in as ") + model.form().email() +
               QCoreApplication::translate("Tessaloom", ", remembered for ") + QString::number(model.form().days()) +
               (model.form().days() == 1 ? u" day."_s : u" days."_s);
    else
        text = QCoreApplication::translate("Tessaloom", "Signed in as ") + model.form().email() +
               QCoreApplication::translate(
                   "Tessaloom", " for this command only: give --remember to stay signed in for the next commands.");
    // A message the model still holds after a successful sign-in is added on a line of its own, so
    // the person sees it along with the result.
    if (!model.message().isEmpty())
        text += u'\n' + model.message();
    output.report({{u"email"_s, model.form().email()},
                   {u"remembered"_s, model.session().persistent()},
                   {u"days"_s, model.form().days()},
                   {u"message"_s, model.message()}},
                  text);
}

// Forgets the remembered session on this machine (the device stays known to the service) and ends it
// on the service; nothing is left to resume afterwards, whether or not the service could be reached.
void logout(OnlineSession &session, const Arguments &, const Output &output) {
    // The order matters: the remembered session is resumed to get a client, that client ends the
    // session on the service, and the local copy is forgotten last. Forgetting it first would
    // leave nothing to resume, and so no client with which to tell the service.
    Model &model = session.model();
    try {
        session.resume();
    } catch (const Problem &) {
        // Nothing to resume, or resumed with a project list that failed: the session is ended either way.
    }
    // With no client after the attempt to resume there is no session to end on the service, and
    // only the local part remains.
    if (model.session().client()) {
        // The client is copied so that the coroutine works with its own value and not with a
        // reference into the model's session.
        const Client client = *model.session().client();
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
    output.report({{u"message"_s, QString(signedOutText)}}, signedOutText);
}

// Shows the project list that the session already holds and asks the service for nothing. Each
// project adds one row for the table and one record for JSON, so both forms have the same order
// and length. The state is a word in the table, on or paused, but a boolean named active in the
// record.
void projects(OnlineSession &session, const Arguments &, const Output &output) {
    QList<QStringList> rows;
    QList<json::Object> records;
    for (const Project &project : session.model().session().projects()) {
        rows.append({project.id, project.label(), role(project.owner), project.storage,
                     project.active ? u"on"_s : u"paused"_s});
        records.append({{u"id"_s, project.id},
                        {u"label"_s, project.label()},
                        {u"role"_s, role(project.owner)},
                        {u"storage"_s, project.storage},
                        {u"active"_s, project.active}});
    }
    output.list({QCoreApplication::translate("Tessaloom", "ID"), QCoreApplication::translate("Tessaloom", "NAME"),
                 QCoreApplication::translate("Tessaloom", "ROLE"), QCoreApplication::translate("Tessaloom", "STORAGE"),
                 QCoreApplication::translate("Tessaloom", "SYNC")},
                rows, records, noProjectsText);
}

void create(OnlineSession &session, const Arguments &arguments, const Output &output) {
    // Name and mode are both checked before the service is asked for anything. The name is trimmed
    // first, so one made of spaces counts as empty. The mode must match a listed one exactly, so a
    // different case is refused.
    const QString name = arguments.positional(0).trimmed();
    const QString mode = arguments.required(u"storage"_s);
    if (name.isEmpty())
        throw UsageError(QCoreApplication::translate("Tessaloom", "Give the project a name."));
    if (!creatableStorage.contains(mode))
        throw UsageError(QCoreApplication::translate("Tessaloom", "The storage is one of: ") +
                         creatableStorage.join(u", "_s) + u'.');
    Model &model = session.model();
    const Client client = session.client();
    // Shared with the coroutine, which writes the new project's id into it; this is how the id
    // gets back to the report below.
    auto created = std::make_shared<QString>();
    session.perform([&model, client, name, mode, created](Cancel cancel) -> QCoro::Task<void> {
        *created = co_await client.createProject(mode, name, cancel);
        // A cancellation noticed here stops the reload and the message, but the project already
        // exists on the service by then.
        cancel.check();
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        // Reached only when the list was reloaded. If that failed, reloadProjects has raised a
        // Problem with projectAddedRefreshText, and the report with the project id is not made.
        model.setMessage(projectAddedText);
    });
    output.report({{u"id"_s, *created}, {u"message"_s, model.message()}},
                  model.message() + QCoreApplication::translate("Tessaloom", "\nProject ID: ") + *created);
}

void join(OnlineSession &session, const Arguments &, const Output &output) {
    // The key is read as a secret line and is not accepted as an argument, so it does not show up
    // in the command line.
    const QString key = readSecretLine(invitationPrompt).trimmed();
    if (key.isEmpty())
        throw UsageError(QCoreApplication::translate("Tessaloom", "Give the invitation key on standard input."));
    Model &model = session.model();
    const Client client = session.client();
    // The id is optional because joinProject can succeed without naming the project. The JSON
    // record then has an empty id, and the text leaves out its Project ID line.
    auto joined = std::make_shared<std::optional<QString>>();
    session.perform([&model, client, key, joined](Cancel cancel) -> QCoro::Task<void> {
        *joined = co_await client.joinProject(key, cancel);
        cancel.check();
        // The same sequence as in create: the change first, a check for cancellation, the reload,
        // and the message last.
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        model.setMessage(projectAddedText);
    });
    output.report({{u"id"_s, joined->value_or(QString())}, {u"message"_s, model.message()}},
                  model.message() + (joined->has_value()
                                         ? QCoreApplication::translate("Tessaloom", "\nProject ID: ") + **joined
                                         : QString()));
}

QCoro::Task<QList<ProjectMember>> loadMembers(Model &model, Client client, Project project, Cancel cancel) {
    QList<ProjectMember> members = co_await client.members(project, cancel);
    // The session can change while the request is under way. An answer that arrives after a
    // cancellation, a sign-out or a sign-in with another token belongs to a session that is gone,
    // so it is dropped as Cancelled instead of being returned as the current members.
    if (cancel.cancelled() || !model.session().client() || model.session().client()->token != client.token)
        throw Cancelled();
    co_return members;
}

// The project's person ids by e-mail, from its status; empty for a project whose status this person
// cannot read here (a web project, say).
QCoro::Task<QMap<QString, QString>> personIds(Client client, Project project, Cancel cancel) {
    QMap<QString, QString> ids;
    // Returned without a request, so each member of a web project gets a null person in the JSON
    // record.
    if (project.isWeb())
        co_return ids;
    try {
        const Status status = co_await client.status(project.id, cancel);
        // A status without a member list is treated as an empty one. The keys are lower-cased, and
        // members lower-cases the address it looks up, so two spellings that differ in case find
        // the same person.
        for (const Person &person : status.members.value_or(QList<Person>()))
            ids.insert(person.email.toLower(), person.id);
    } catch (const Client::ExpiredSession &) {
        throw;
    } catch (const Cancelled &) {
        throw;
    } catch (const Failure &) {
        // The list of e-mails stands without them.
    }
    co_return ids;
}

void members(OnlineSession &session, const Arguments &arguments, const Output &output) {
    Model &model = session.model();
    const Project project = findProject(model, arguments.positional(0));
    const Client client = session.client();
    auto listed = std::make_shared<QList<ProjectMember>>();
    auto ids = std::make_shared<QMap<QString, QString>>();
    // Person ids appear only in the JSON records, so the extra status request is left out for the
    // table.
    const bool withIds = output.isJson();
    session.perform([&model, client, project, listed, ids, withIds](Cancel cancel) -> QCoro::Task<void> {
        *listed = co_await loadMembers(model, client, project, cancel);
        if (withIds)
            *ids = co_await personIds(client, project, cancel);
        // Clears whatever message the model held, since a plain listing has nothing to announce.
        model.setMessage(QString());
    });
    QList<QStringList> rows;
    QList<json::Object> records;
    // as_const keeps the loop from detaching the implicitly shared list, which would copy it.
    for (const ProjectMember &member : std::as_const(*listed)) {
        rows.append({member.email, role(member.owner)});
        // An address with no known id becomes a JSON null, not an empty string, so a script can
        // tell that the id is unknown.
        const auto id = ids->constFind(member.email.toLower());
        records.append({{u"email"_s, member.email},
                        {u"role"_s, role(member.owner)},
                        {u"person"_s, id == ids->constEnd() ? json::Value() : json::Value(*id)}});
    }
    output.list({QCoreApplication::translate("Tessaloom", "EMAIL"), QCoreApplication::translate("Tessaloom", "ROLE")},
                rows, records, QCoreApplication::translate("Tessaloom", "No members yet."));
}

// Runs one change of the member list, then lists the members again, as the people page does.
using MemberChange = std::function<QCoro::Task<void>(Client, Project, Cancel)>;

// Takes the request as a function, so invite and remove share what comes after it. The change runs
// once and its own failure goes out unaltered. After that the change stands on the service, so
// trouble in reading the members is reported as done plus a note: a failed reading after an
// invitation gives "Invitation queued. Refresh to check the member list."
void changeMembers(OnlineSession &session, const Project &project, const QString &done, const MemberChange &change) {
    Model &model = session.model();
    const Client client = session.client();
    session.perform([&model, client, project, done, change](Cancel cancel) -> QCoro::Task<void> {
        co_await change(client, project, cancel);
        cancel.check();
        try {
            // The members returned are not used; the reading only confirms that the list can still
            // be had after the change.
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
        throw UsageError(QCoreApplication::translate("Tessaloom", "Give a teammate’s e-mail address."));
    if (email.toLower() == model.form().email().trimmed().toLower())
        throw Problem(alreadyOwnerText);
    return email;
}

void invite(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    const QString email = teammate(session.model(), arguments.positional(1));
    // changeMembers leaves its done text as the model's message, which the report below then
    // prints.
    changeMembers(session, project, invitationQueuedText,
                  [email](Client client, Project to, Cancel cancel) { return client.invite(email, to, cancel); });
    output.report({{u"message"_s, session.model().message()}}, session.model().message());
}

void remove(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    const QString email = arguments.positional(1).trimmed();
    // Follows the same path as invite with revoke as the change, and without the check against
    // one's own address.
    changeMembers(session, project, accessRemovedText,
                  [email](Client client, Project from, Cancel cancel) { return client.revoke(email, from, cancel); });
    output.report({{u"message"_s, session.model().message()}}, session.model().message());
}

} // namespace

// Builds the specifications from which the command line is parsed, explained and run. The braces
// are positional: an option is its name, the name of its value, its help, whether it is required,
// whether it takes several values, its completion and its choices. Options read with flag(), such
// as --remember, have an empty value name.
QList<CommandSpec> accountCommands() {
    const ArgumentSpec project = projectArgument();
    CommandSpec login{
        u"login"_s,
        Group::account,
        QCoreApplication::translate("Tessaloom", "Sign in with e-mail, password and authenticator code."),
        QCoreApplication::translate(
            "Tessaloom",
            "Asks for the password on a hidden prompt, then for the six-digit code of your authenticator "
            "app, unless --code gives it or the service already remembers this computer.\n\n"
            "With --remember the login is kept in your keyring for as many days as the service offers, "
            "and the next commands use it (and the same service) until you sign out; the command fails "
            "when the login cannot be remembered. Without --remember, the session ends with this command."),
        {{QCoreApplication::translate("Tessaloom", "EMAIL"),
          QCoreApplication::translate("Tessaloom", "Your sign-in e-mail address.")}},
        {{u"password-stdin"_s, QString(),
          QCoreApplication::translate("Tessaloom",
                                      "Read the password from standard input (one line) instead of a prompt.")},
         {u"code"_s, QCoreApplication::translate("Tessaloom", "CODE"),
          QCoreApplication::translate("Tessaloom", "The six-digit authenticator code, instead of a prompt.")},
         {u"remember"_s, QString(),
          QCoreApplication::translate("Tessaloom", "Stay signed in on this computer for the next commands.")}}};
    // Without this runOnline would resume a remembered session before login runs, and a first
    // login has none.
    login.signedIn = false;
    // The local variable login hides the function of that name, hence the qualified name.
    login.runOnline = tl::cli::login;
    CommandSpec logoutCommand{
        u"logout"_s, Group::account, QCoreApplication::translate("Tessaloom", "Sign out here and on the service."),
        QCoreApplication::translate(
            "Tessaloom", "Forgets the remembered session on this computer and ends it on the service; the "
                         "next command asks you to sign in. This computer stays known to the service, so the "
                         "next login may skip the code.")};
    // logout resumes the session itself, because it must carry on when that fails; runOnline would
    // end the command there.
    logoutCommand.signedIn = false;
    logoutCommand.runOnline = logout;

    CommandSpec list{u"projects"_s, Group::account, QCoreApplication::translate("Tessaloom", "List your projects."),
                     QCoreApplication::translate(
                         "Tessaloom", "Each with its id, name, your role (owner or member), its storage mode, and "
                                      "whether it syncs (paused when the project is inactive). A web project’s name "
                                      "ends in the last six characters of its id.")};
    list.runOnline = projects;
    // The true in the storage option marks it as required, which create relies on when it calls
    // arguments.required.
    CommandSpec createCommand{
        u"create"_s,
        Group::account,
        QCoreApplication::translate("Tessaloom", "Create a project that you own."),
        QCoreApplication::translate("Tessaloom",
                                    "The storage mode is chosen once: hybrid (on your computers, with encrypted cloud "
                                    "backups where allowed), cloud, or private (on your computers only)."),
        {{QCoreApplication::translate("Tessaloom", "NAME"),
          QCoreApplication::translate("Tessaloom", "The project’s name, up to 80 bytes.")}},
        {{u"storage"_s, QCoreApplication::translate("Tessaloom", "MODE"),
          QCoreApplication::translate("Tessaloom", "hybrid, cloud or private."), true, false, Completion::choice,
          creatableStorage}}};
    createCommand.runOnline = create;
    CommandSpec joinCommand{u"join"_s, Group::account,
                            QCoreApplication::translate("Tessaloom", "Join a project with an invitation key."),
                            QCoreApplication::translate(
                                "Tessaloom", "The invitation key is read from standard input, or on a hidden prompt.")};
    joinCommand.runOnline = join;
    CommandSpec membersCommand{
        u"members"_s,
        Group::account,
        QCoreApplication::translate("Tessaloom", "List a project’s members and their roles."),
        QCoreApplication::translate("Tessaloom",
                                    "With --json each member’s record also has their person ID (null when the project "
                                    "cannot be opened here)."),
        {project}};
    membersCommand.runOnline = members;
    CommandSpec inviteCommand{
        u"invite"_s,
        Group::account,
        QCoreApplication::translate("Tessaloom", "Invite a teammate to a project you own."),
        QCoreApplication::translate("Tessaloom", "The service sends the invitation key to the e-mail address."),
        {project,
         {QCoreApplication::translate("Tessaloom", "EMAIL"),
          QCoreApplication::translate("Tessaloom", "The teammate’s e-mail address.")}}};
    inviteCommand.runOnline = invite;
    CommandSpec removeCommand{
        u"remove"_s,
        Group::account,
        QCoreApplication::translate("Tessaloom", "Remove a member’s access to a project you own."),
        QCoreApplication::translate(
            "Tessaloom",
            "Also cancels an invitation that was not accepted yet. They may still have copies of shared files."),
        {project,
         {QCoreApplication::translate("Tessaloom", "EMAIL"),
          QCoreApplication::translate("Tessaloom", "The member’s e-mail address.")}}};
    removeCommand.runOnline = remove;
    return {login, logoutCommand, list, createCommand, joinCommand, membersCommand, inviteCommand, removeCommand};
}

} // namespace tl::cli
