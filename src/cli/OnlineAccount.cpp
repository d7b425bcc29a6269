// SPDX-License-Identifier: GPL-3.0-or-later
// Signing in and out, and the account calls of project home: the project list, creating and joining
// a project, its people and invitations.

#include "Command.h"
#include "Online.h"
#include "OnlineProject.h"
#include "Settings.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString notRememberedHereText =
    QStringLiteral("This service doesn’t remember logins, so the session ends with this command.");
const QString serviceNotKeptText =
    u"The service address could not be kept in the settings: give --service to the next commands."_s;
const QString signedOutText = u"Signed out."_s;
const QString noProjectsText =
    u"No projects yet. Create one with “tessaloom-cli create NAME --storage MODE”, or join one with “tessaloom-cli join”."_s;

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
    model.form().setEmail(arguments.positional(0).trimmed());
    model.form().setPassword(readSecretLine(passwordPrompt));
    session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    if (!model.session().client()) {
        // The account's authenticator is not set up yet: the website shows its QR code.
        if (model.form().needsSetup() || !model.form().challenge())
            throw Problem(model.message());
        const std::optional<QString> code = arguments.value(u"code"_s);
        model.form().setCode(code ? code->trimmed() : readSecretLine(codePrompt).trimmed());
        // As the check box, offered only when the service remembers logins for a day or more.
        model.form().setRemember(arguments.flag(u"remember"_s) && model.form().days() >= 1);
        session.perform([&model](Cancel cancel) { return model.signIn(cancel); });
    }
    // Only a remembered login outlasts this command: one asked for and not kept is a failure.
    if (arguments.flag(u"remember"_s) && !model.session().persistent())
        throw Problem(model.message().isEmpty() ? notRememberedHereText : model.message());
    if (model.session().persistent() && !rememberService(Client::base().toString()))
        writeError(serviceNotKeptText);
    QString text;
    if (model.session().persistent())
        text = u"Signed in as "_s + model.form().email() + u", remembered for "_s +
               QString::number(model.form().days()) + (model.form().days() == 1 ? u" day."_s : u" days."_s);
    else
        text = u"Signed in as "_s + model.form().email() +
               u" for this command only: give --remember to stay signed in for the next commands."_s;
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
    Model &model = session.model();
    try {
        session.resume();
    } catch (const Problem &) {
        // Nothing to resume, or resumed with a project list that failed: the session is ended either way.
    }
    if (model.session().client()) {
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
    output.report({{u"message"_s, signedOutText}}, signedOutText);
}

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
    output.list({u"ID"_s, u"NAME"_s, u"ROLE"_s, u"STORAGE"_s, u"SYNC"_s}, rows, records, noProjectsText);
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
        *created = co_await client.createProject(mode, name, cancel);
        cancel.check();
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        model.setMessage(projectAddedText);
    });
    output.report({{u"id"_s, *created}, {u"message"_s, model.message()}},
                  model.message() + u"\nProject ID: "_s + *created);
}

void join(OnlineSession &session, const Arguments &, const Output &output) {
    const QString key = readSecretLine(invitationPrompt).trimmed();
    if (key.isEmpty())
        throw UsageError(u"Give the invitation key on standard input."_s);
    Model &model = session.model();
    const Client client = session.client();
    auto joined = std::make_shared<std::optional<QString>>();
    session.perform([&model, client, key, joined](Cancel cancel) -> QCoro::Task<void> {
        *joined = co_await client.joinProject(key, cancel);
        cancel.check();
        co_await reloadProjects(model, client, projectAddedRefreshText, cancel);
        model.setMessage(projectAddedText);
    });
    output.report({{u"id"_s, joined->value_or(QString())}, {u"message"_s, model.message()}},
                  model.message() + (joined->has_value() ? u"\nProject ID: "_s + **joined : QString()));
}

QCoro::Task<QList<ProjectMember>> loadMembers(Model &model, Client client, Project project, Cancel cancel) {
    QList<ProjectMember> members = co_await client.members(project, cancel);
    if (cancel.cancelled() || !model.session().client() || model.session().client()->token != client.token)
        throw Cancelled();
    co_return members;
}

// The project's person ids by e-mail, from its status; empty for a project whose status this person
// cannot read here (a web project, say).
QCoro::Task<QMap<QString, QString>> personIds(Client client, Project project, Cancel cancel) {
    QMap<QString, QString> ids;
    if (project.isWeb())
        co_return ids;
    try {
        const Status status = co_await client.status(project.id, cancel);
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
    const bool withIds = output.isJson();
    session.perform([&model, client, project, listed, ids, withIds](Cancel cancel) -> QCoro::Task<void> {
        *listed = co_await loadMembers(model, client, project, cancel);
        if (withIds)
            *ids = co_await personIds(client, project, cancel);
        model.setMessage(QString());
    });
    QList<QStringList> rows;
    QList<json::Object> records;
    for (const ProjectMember &member : std::as_const(*listed)) {
        rows.append({member.email, role(member.owner)});
        const auto id = ids->constFind(member.email.toLower());
        records.append({{u"email"_s, member.email},
                        {u"role"_s, role(member.owner)},
                        {u"person"_s, id == ids->constEnd() ? json::Value() : json::Value(*id)}});
    }
    output.list({u"EMAIL"_s, u"ROLE"_s}, rows, records, u"No members yet."_s);
}

// Runs one change of the member list, then lists the members again, as the people page does.
using MemberChange = std::function<QCoro::Task<void>(Client, Project, Cancel)>;

void changeMembers(OnlineSession &session, const Project &project, const QString &done, const MemberChange &change) {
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
    if (email.toLower() == model.form().email().trimmed().toLower())
        throw Problem(alreadyOwnerText);
    return email;
}

void invite(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    const QString email = teammate(session.model(), arguments.positional(1));
    changeMembers(session, project, invitationQueuedText,
                  [email](Client client, Project to, Cancel cancel) { return client.invite(email, to, cancel); });
    output.report({{u"message"_s, session.model().message()}}, session.model().message());
}

void remove(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    const QString email = arguments.positional(1).trimmed();
    changeMembers(session, project, accessRemovedText,
                  [email](Client client, Project from, Cancel cancel) { return client.revoke(email, from, cancel); });
    output.report({{u"message"_s, session.model().message()}}, session.model().message());
}

} // namespace

QList<CommandSpec> accountCommands() {
    const ArgumentSpec project = projectArgument();
    CommandSpec login{
        u"login"_s,
        Group::account,
        u"Sign in with e-mail, password and authenticator code."_s,
        u"Asks for the password on a hidden prompt, then for the six-digit code of your authenticator "
        u"app, unless --code gives it or the service already remembers this computer.\n\n"
        u"With --remember the login is kept in your keyring for as many days as the service offers, "
        u"and the next commands use it (and the same service) until you sign out; the command fails "
        u"when the login cannot be remembered. Without --remember, the session ends with this command."_s,
        {{u"EMAIL"_s, u"Your sign-in e-mail address."_s}},
        {{u"password-stdin"_s, QString(), u"Read the password from standard input (one line) instead of a prompt."_s},
         {u"code"_s, u"CODE"_s, u"The six-digit authenticator code, instead of a prompt."_s},
         {u"remember"_s, QString(), u"Stay signed in on this computer for the next commands."_s}}};
    login.signedIn = false;
    login.runOnline = tl::cli::login;
    CommandSpec logoutCommand{u"logout"_s, Group::account, u"Sign out here and on the service."_s,
                              u"Forgets the remembered session on this computer and ends it on the service; the "
                              u"next command asks you to sign in. This computer stays known to the service, so the "
                              u"next login may skip the code."_s};
    logoutCommand.signedIn = false;
    logoutCommand.runOnline = logout;

    CommandSpec list{u"projects"_s, Group::account, u"List your projects."_s,
                     u"Each with its id, name, your role (owner or member), its storage mode, and whether it syncs "
                     u"(paused when the project is inactive). A web project’s name ends in the last six characters "
                     u"of its id."_s};
    list.runOnline = projects;
    CommandSpec createCommand{
        u"create"_s,
        Group::account,
        u"Create a project that you own."_s,
        u"The storage mode is chosen once: hybrid (on your computers, with encrypted cloud "
        u"backups where allowed), cloud, or private (on your computers only)."_s,
        {{u"NAME"_s, u"The project’s name, up to 80 bytes."_s}},
        {{u"storage"_s, u"MODE"_s, u"hybrid, cloud or private."_s, true, false, Completion::choice, creatableStorage}}};
    createCommand.runOnline = create;
    CommandSpec joinCommand{u"join"_s, Group::account, u"Join a project with an invitation key."_s,
                            u"The invitation key is read from standard input, or on a hidden prompt."_s};
    joinCommand.runOnline = join;
    CommandSpec membersCommand{u"members"_s,
                               Group::account,
                               u"List a project’s members and their roles."_s,
                               u"With --json each member’s record also has their person ID (null when the project "
                               u"cannot be opened here)."_s,
                               {project}};
    membersCommand.runOnline = members;
    CommandSpec inviteCommand{u"invite"_s,
                              Group::account,
                              u"Invite a teammate to a project you own."_s,
                              u"The service sends the invitation key to the e-mail address."_s,
                              {project, {u"EMAIL"_s, u"The teammate’s e-mail address."_s}}};
    inviteCommand.runOnline = invite;
    CommandSpec removeCommand{u"remove"_s,
                              Group::account,
                              u"Remove a member’s access to a project you own."_s,
                              u"Also cancels an invitation that was not accepted yet. They may still have copies of "
                              u"shared files."_s,
                              {project, {u"EMAIL"_s, u"The member’s e-mail address."_s}}};
    removeCommand.runOnline = remove;
    return {login, logoutCommand, list, createCommand, joinCommand, membersCommand, inviteCommand, removeCommand};
}

} // namespace tl::cli
