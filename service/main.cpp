// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-service: the development service and its administration commands.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Address.h"
#include "Admin.h"
#include "Api.h"
#include "Backup.h"
#include "CommandLine.h"
#include "Mail.h"
#include "Migrate.h"
#include "Options.h"
#include "Sealing.h"
#include "Secrets.h"
#include "Service.h"

using namespace tl::service;

namespace {

// Parses the command line with CLI11 and runs one command: the service itself or an administration
// task on its data. The add functions declare options bound to structs that live in main; parsing
// fills them, and main then picks the handler by the subcommand's name. Options that depend on
// each other are checked afterwards, in the handler. Refusals are thrown as exceptions, and those
// that reach main become one line on standard error and exit code 1. The serve command blocks
// until a signal stops it, while the other commands print their result and return.
constexpr const char *timeFooter = "Times are seconds, or a number followed by s, m, h or d, up to 100 years (36500d).";
// Starts with a space because it is appended to the command's name, as in "account code" or
// "demo".
constexpr const char *developmentRefusal =
    " is a development command: it shows or makes credentials in the clear. Give --development to run it.";

// Reads standard input to its end and removes at most one line ending: "secret\r\n" loses the "\n"
// and then the "\r". Anything else stays part of the password, including spaces and further line
// breaks; "a\n\n" becomes "a\n".
std::string readPassword() {
    std::string password((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

// Compares the text only and resolves no name. An IPv6 host has to come without its brackets, so
// callers strip them first.
bool loopback(const std::string &host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

void writePortFile(const std::string &file, int port) {
    // Written beside and renamed, so a reader never sees a partial number.
    const std::string partial = file + ".partial";
    {
        // Truncating discards what an interrupted run may have left in the partial file. The inner
        // block closes the stream before the rename.
        std::ofstream out(partial, std::ios::trunc);
        out << port << "\n";
        // The flush brings out write errors, such as a full disk, while they can still be
        // reported; the destructor would swallow them. A file that could not be opened fails here
        // too.
        if (!out.flush())
            throw std::runtime_error("Cannot write the port file " + file + ".");
    }
    // The partial file lies in the same folder, so the rename stays within one file system and
    // replaces an older port file in one step.
    if (std::rename(partial.c_str(), file.c_str()) != 0)
        throw std::runtime_error("Cannot write the port file " + file + ".");
}

// Where a server command listens, as HOST:PORT (an IPv6 host in brackets).
void takeListen(Options &options, const std::string &listen) {
    // The last colon separates the port, because an IPv6 host contains colons itself: "[::1]:8443"
    // gives the host "::1" and port 8443. A colon at the start, as in ":8443", means that the host
    // is missing and is refused.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::runtime_error("--listen needs HOST:PORT, for example 127.0.0.1:0.");
    options.host = listen.substr(0, colon);
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
        options.host = options.host.substr(1, options.host.size() - 2);
    const std::string port = listen.substr(colon + 1);
    // "0" asks the system for a free port and is taken here without going through number(). The
    // real port is known only once the service has started.
    options.port = port == "0" ? 0 : number("--listen", port);
    if (options.port > 65535)
        throw std::runtime_error("--listen needs a port up to 65535.");
}

// The page's address as people reach it: an http or https URL without a query or fragment.
std::string pageAddress(const std::string &address) {
    const bool scheme = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!scheme || address.find_first_of("?# \t\r\n") != std::string::npos || address.find("://") + 3 >= address.size())
        throw std::runtime_error("--account-page needs an address such as https://tessaloom.example.com/account.");
    return address;
}

std::string registrationDomain(const std::string &text) {
    const std::string domain = normalEmail(text);
    if (!plausibleEmail("name@" + domain))
        throw std::runtime_error("--open-registration needs a mail domain such as example.com: " + text);
    return domain;
}

// Shared by serve and account invite. The callback keeps a reference to target, which must live
// until parsing is over; without the option target stays as it was.
void addPageAddress(CLI::App &command, std::string &target) {
    command
        .add_option_function<std::string>(
            "--account-page", [&target](const std::string &value) { target = pageAddress(value); },
            "The account page's address as people reach it, for mailed links (default: this service's own)")
        ->type_name("URL");
}

// Most options are written straight into options while parsing. The other members hold raw values
// that serve() and takeSmtp() check and carry over afterwards, since they make sense only
// together.
struct ServeCommand {
    Options options;
    StorePlace place;
    std::string portFile;
    bool noStorage = false;
    std::string smtp;
    std::string smtpCredentials;
};

// A file only its owner can read: the parts of it are secrets.
std::string readPrivateFile(const std::string &flag, const std::string &file) {
    struct stat info {};
    // stat follows symbolic links, so the file that a link points to is the one judged. Folders,
    // pipes and devices are refused.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error(flag + " names no readable file: " + file);
    // The mask 077 covers the bits of the group and of others: 0640 leaves 040 and is refused,
    // while 0600 and 0400 leave 0 and pass.
    if ((info.st_mode & 077) != 0)
        throw std::runtime_error(flag + " needs a file that only its owner can read (chmod 600 " + file + ").");
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and do not touch the stream's state, so this catches
    // a file that did not open, for example one with mode 0600 that belongs to another user.
    if (!in.good() && !in.eof())
        throw std::runtime_error("Cannot read " + file + ".");
    return text;
}

// `user = NAME` and `password = SECRET`, one a line; the values are never shown.
void readSmtpCredentials(SmtpSettings &smtp, const std::string &file) {
    std::istringstream lines(readPrivateFile("--smtp-credentials", file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank lines and comments are skipped, so the number in an error is the
        // line's number in the file.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        // Strips spaces and tabs at both ends and keeps those inside. A text of blanks alone gives
        // an empty string; without that case substr would be called with npos and throw.
        const auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            return first == std::string::npos ? std::string()
                                              : text.substr(first, text.find_last_not_of(" \t") - first + 1);
        };
        // The emptiness test has to come first, because front() needs at least one character.
        if (trim(line).empty() || trim(line).front() == '#')
            continue;
        // The line is split at its first "=", so "password = a=b" gives the value "a=b". A line
        // without "=" gets an empty name and ends in the error below, which cites the line's
        // number and not its text, as that may hold the secret. If a name is repeated, the last
        // line wins.
        const std::string name = equals == std::string::npos ? std::string() : trim(line.substr(0, equals));
        if (name == "user")
            smtp.user = trim(line.substr(equals + 1));
        else if (name == "password")
            smtp.password = trim(line.substr(equals + 1));
        else
            throw std::runtime_error("Line " + std::to_string(number) + " of " + file +
                                     " needs user = NAME or password = SECRET.");
    }
    // A file without either line is a relay that takes mail without signing in.
    if (smtp.user.empty() != smtp.password.empty())
        throw std::runtime_error(file + " needs both user = NAME and password = SECRET.");
}

// Runs after parsing, because these options can only be judged together and may come in any order
// on the command line.
void takeSmtp(ServeCommand &serve) {
    SmtpSettings &smtp = serve.options.smtp;
    // The credentials are left unread without a relay: the unit always names their file.
    const bool mailOptions = smtp.from.size() + smtp.ca.size() > 0 || smtp.plain;
    // Without a relay, a sender, a CA or the plain flag would have no effect, so they are refused
    // rather than silently ignored. With none of them given, the settings stay as they are.
    if (serve.smtp.empty()) {
        if (mailOptions)
            throw std::runtime_error("Give the mail relay with --smtp HOST:PORT.");
        return;
    }
    // The same split as for --listen: the last colon ends the host, and brackets around an IPv6
    // address are removed. That must happen before the loopback test below, which knows "::1" but
    // not "[::1]".
    const auto colon = serve.smtp.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::runtime_error("--smtp needs HOST:PORT, for example mail.example.com:587.");
    smtp.host = serve.smtp.substr(0, colon);
    if (smtp.host.size() > 2 && smtp.host.front() == '[' && smtp.host.back() == ']')
        smtp.host = smtp.host.substr(1, smtp.host.size() - 2);
    smtp.port = number("--smtp", serve.smtp.substr(colon + 1));
    if (smtp.port > 65535)
        throw std::runtime_error("--smtp needs a port up to 65535.");
    // Without STARTTLS the message (and any password) crosses the wire in the clear.
    if (smtp.plain && !loopback(smtp.host))
        throw std::runtime_error("--smtp-plain is for a relay on this machine only; " + smtp.host +
                                 " is reached with STARTTLS.");
    // A relay needs a sender, so --mail-from is checked only once --smtp is given. The normalised
    // address then replaces the typed one.
    if (!plausibleEmail(normalEmail(smtp.from)))
        throw std::runtime_error("Give the sender's address with --mail-from ADDRESS.");
    smtp.from = normalEmail(smtp.from);
    // Comes last, so the file with the secrets is opened only after the other relay settings have
    // passed.
    if (!serve.smtpCredentials.empty())
        readSmtpCredentials(smtp, serve.smtpCredentials);
}

// Binds options to members of serve by reference or pointer. The struct must therefore stay in
// place until parsing is done, which main ensures by owning it.
void addServeCommand(CLI::App &app, ServeCommand &serve) {
    auto *command = app.add_subcommand("serve", "Run the service");
    Options &options = serve.options;
    addStoreOptions(*command, serve.place, true);
    command
        ->add_option_function<std::string>(
            "--listen", [&options](const std::string &value) { takeListen(options, value); },
            "Address to listen on (default 127.0.0.1:0; port 0 picks a free port)")
        ->type_name("HOST:PORT");
    command->add_option("--port-file", serve.portFile, "Write the port listened on to FILE")->type_name("FILE");
    command->add_option("--cert", options.cert, "Serve HTTPS with this certificate chain")->type_name("PEM");
    command->add_option("--key", options.key, "and this private key")->type_name("PEM");
    // One row for each duration: the flag, the member it fills and its help text. The loop below
    // treats them alike, so a further duration needs only a row here.
    const std::tuple<const char *, std::int64_t *, const char *> times[] = {
        {"--session-idle", &options.sessionIdle, "A session ends after this long without activity"},
        {"--challenge-lifetime", &options.challengeLifetime, "Time to enter the authenticator code"},
        {"--remember-lifetime", &options.rememberLifetime, "How long a remembered computer stays remembered"},
        {"--grant-lifetime", &options.grantLifetime, "How long a relay grant lasts"},
        {"--relay-wait", &options.relayWait, "How long a relay pull waits for a packet"},
        {"--invitation-lifetime", &options.invitationLifetime, "How long an invitation can be accepted"},
        {"--failure-window", &options.failureWindow, "How long a failed sign-in counts"},
        {"--keep-alive", &options.keepAlive,
         "How long an idle connection stays open (behind a balancer: longer than it keeps one idle)"}};
    for (const auto &[flag, target, what] : times)
        addTime(*command, flag, *target, what);
    addCount(*command, "--failure-limit", options.failureLimit,
             "Failed sign-ins of one account from one address before each further one waits 1, 2, 4 … 60 s");
    addCount(*command, "--account-failure-limit", options.accountFailureLimit,
             "Failed sign-ins of one account from all addresses before every address that failed waits");
    addCount(*command, "--sign-ins-at-once", options.signInsAtOnce,
             "Sign-ins of one account from one address under way at once");
    command
        ->add_option_function<std::vector<std::string>>(
            "--trusted-proxy",
            [&options](const std::vector<std::string> &values) {
                // Proxies are stored in canonical form, so different spellings of one address end
                // up the same. Text that is not an IP address, such as a host name, is refused.
                for (const std::string &value : values) {
                    const auto address = canonicalAddress(value);
                    if (!address)
                        throw std::runtime_error("--trusted-proxy needs an IP address: " + value);
                    options.trustedProxies.push_back(*address);
                }
            },
            "Take the client's address from X-Forwarded-For on connections from this proxy (repeat, or separate "
            "with commas)")
        ->type_name("ADDRESS")
        ->delimiter(',');
    addCount(*command, "--threads", options.threads, "Workers for requests");
    // The callback below captures this map by value. It runs during parsing, after this function
    // has returned, when a reference to the local map would dangle.
    const std::map<std::string, Compression> compressions = {
        {"never", Compression::never}, {"remote", Compression::remote}, {"always", Compression::always}};
    command
        ->add_option_function<std::string>(
            "--compress",
            [&options, compressions](const std::string &value) {
                const auto chosen = compressions.find(value);
                if (chosen == compressions.end())
                    throw std::runtime_error("--compress needs never, remote (clients on other machines) or always.");
                options.compression = chosen->second;
            },
            "Answers go out gzip-compressed to clients that accept it: never, only to clients on other machines "
            "(remote, the default) or always")
        ->type_name("never|remote|always");
    command->add_flag("--no-storage", serve.noStorage, "Offer no storage for project files");
    addPageAddress(*command, options.accountPage);
    command
        ->add_option_function<std::vector<std::string>>(
            "--open-registration",
            [&options](const std::vector<std::string> &values) {
                // Each value is checked and normalised on its own, whether the domains came from
                // repeated flags or from one list with commas.
                for (const std::string &value : values)
                    options.openRegistration.push_back(registrationDomain(value));
            },
            "Let any address of this mail domain ask the account page for a registration link (repeat, or separate "
            "with commas)")
        ->type_name("DOMAIN")
        ->delimiter(',');
    command
        ->add_option("--smtp", serve.smtp,
                     "Send mail through this relay, with STARTTLS (without it, mail goes "
                     "to the outbox folder of the data folder)")
        ->type_name("HOST:PORT");
    command->add_flag("--smtp-plain", options.smtp.plain, "No STARTTLS, for a relay on this machine");
    command
        ->add_option("--smtp-credentials", serve.smtpCredentials,
                     "The relay's user = NAME and password = SECRET lines, in a file only its owner can read")
        ->type_name("FILE");
    command->add_option("--smtp-ca", options.smtp.ca, "Trust this CA for the relay instead of the system's")
        ->type_name("FILE");
    command->add_option("--mail-from", options.smtp.from, "The sender's address of the mail")->type_name("ADDRESS");
    addTime(*command, "--mail-retry", options.smtp.retry,
            "The first wait after a failed delivery; it doubles up to an hour");
    // The default is set while the options are declared, before parsing, so a --log-format on the
    // command line replaces it.
    options.logFormat = LogFormat::json;
    // Captured by value for the same reason as the compression names.
    const std::map<std::string, LogFormat> formats = {{"json", LogFormat::json}, {"text", LogFormat::text}};
    command
        ->add_option_function<std::string>(
            "--log-format",
            [&options, formats](const std::string &value) {
                const auto chosen = formats.find(value);
                if (chosen == formats.end())
                    throw std::runtime_error("--log-format needs text or json.");
                options.logFormat = chosen->second;
            },
            "One line per request on standard error, as JSON (the default) or as text")
        ->type_name("text|json");
    command->footer(timeFooter);
}

// The order matters: the settings are completed and checked first, then the process is prepared
// (file mask, descriptor limit, signals), and only then is the service created. A refused setting
// thus stops the command before anything listens.
int serve(ServeCommand &serve) {
    Options &options = serve.options;
    // The store's place is parsed separately, because other commands share its options, and is
    // copied into the service's options here.
    serve.place.require(true);
    options.data = serve.place.data;
    options.secretsKey = serve.place.secretsKey;
    options.database = serve.place.database;
    options.storageConfigured = !serve.noStorage;
    takeSmtp(serve);
    // Tokens and cookies must not cross a network in the clear.
    if (options.cert.empty() && !loopback(options.host))
        throw std::runtime_error("Plain HTTP is offered on loopback addresses only; give --cert and --key for " +
                                 options.host + ".");

    ::umask(077);
    // Every connection and every database connection takes a descriptor: allow as many as the system lets
    // this process have.
    rlimit files{};
    // Raises the soft limit to the hard one, for example from 1024 to 524288. Failing to do so is
    // not an error: the service then runs with the limit it was given.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t stopSignals;
    // The signals must be blocked before the service starts threads, as a new thread inherits the
    // mask of the one that creates it. Otherwise a signal could reach a server thread and end the
    // process without the orderly stop.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection that the client has closed raises SIGPIPE, which ends a process by
    // default. Ignored, it lets the write fail with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    Service service(options);
    // start() returns the port, which with port 0 is not known before this call. The printed line
    // and the port file both depend on it.
    const int port = service.start();
    std::cout << "Listening on " << service.baseUrl() << " (port " << port << ")" << std::endl;
    // Written only after start() has returned, so a script that waits for the file finds the port
    // of a started service.
    if (!serve.portFile.empty())
        writePortFile(serve.portFile, port);
    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives. Both lead to the same stop, so
    // the number received is not looked at.
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}

// Shared by all the account subcommands, of which one runs per call. Some members serve a single
// one: page belongs to invite, admin and noAuthenticator to add, next and development to code.
struct AccountCommand {
    StorePlace place;
    std::string email;
    bool admin = false;
    bool noAuthenticator = false;
    bool next = false;
    bool development = false;
    std::string page;
};

// configurable(false) keeps the flag out of configuration files, so it has to be given on the
// command line each time.
CLI::App *addDevelopment(CLI::App &command, bool &development) {
    command.add_flag("--development", development, "Allow this development command")->configurable(false);
    return &command;
}

void addAccountCommands(CLI::App &app, AccountCommand &account) {
    auto *group = app.add_subcommand("account", "Manage an account");
    // Exactly one subcommand is required; account() relies on that when it takes the first one.
    group->require_subcommand(1);
    // Gives a subcommand the address and the store options they all share, and returns it so that
    // the caller can add its own flags.
    const auto emailed = [&account](CLI::App *command, const char *what) {
        command->add_option("EMAIL", account.email, what)->required()->type_name("EMAIL");
        addStoreOptions(*command, account.place);
        return command;
    };
    auto *invite = emailed(group->add_subcommand("invite", "Mail a registration link, which works once, for 48 hours"),
                           "The address to invite");
    addPageAddress(*invite, account.page);
    auto *add =
        emailed(group->add_subcommand("add", "Add an account; its password is read from standard input"), "Its email");
    add->add_flag("--admin", account.admin, "A platform administrator");
    add->add_flag("--no-authenticator", account.noAuthenticator, "Set up the authenticator later");
    auto *code = emailed(group->add_subcommand("code", "Print the account's current authenticator code"), "Its email");
    code->add_flag("--next", account.next, "The next step's code instead");
    addDevelopment(*code, account.development);
    emailed(group->add_subcommand("authenticator", "Give the account a new authenticator secret"), "Its email");
    emailed(group->add_subcommand("password", "Set a new password, read from standard input"), "Its email");
}

void printAuthenticator(const Authenticator &authenticator) {
    std::cout << "Authenticator secret: " << authenticator.secret << "\n" << authenticator.uri << "\n";
}

// Runs the subcommand that was chosen. Each branch hands the work to a function that takes the
// store's location, and prints what came of it.
int account(CLI::App &group, AccountCommand &command) {
    command.place.require();
    const Location data = command.place.location();
    const std::string &email = command.email;
    const std::string action = group.get_subcommands().front()->get_name();
    if (action == "invite") {
        // False means that no relay has the message, so the administrator is told in which folder
        // to find it and can pass it on by hand.
        const bool relayed = inviteToRegister(data, email, command.page, defaultRegistrationLifetime);
        std::cout << "A registration link for " << normalEmail(email) << " is mailed; it works once, for 48 hours.\n";
        if (!relayed)
            std::cout << "The service sends no mail (no --smtp): the message is in "
                      << (data.data / outboxName).string() << "\n";
        return 0;
    }
    if (action == "add") {
        const bool authenticator = !command.noAuthenticator;
        // The password is read from standard input at this point, after the place has been
        // checked. The returned authenticator is printed only when one was asked for.
        const Authenticator created = addAccount(data, email, readPassword(), command.admin, authenticator);
        std::cout << "Account " << normalEmail(email) << " added" << (command.admin ? " (platform administrator)" : "")
                  << ".\n";
        if (authenticator)
            printAuthenticator(created);
        else
            std::cout << "Its authenticator is not set up; run: tessaloom-service account authenticator " << email
                      << "\n";
    } else if (action == "code") {
        // Refused before anything is computed or printed, as the code is a working credential.
        if (!command.development)
            throw std::runtime_error(std::string("account code") + developmentRefusal);
        // The next step's code lets a second device sign in to the same account within one step: each
        // step's code is accepted once, and one step of drift is allowed.
        std::cout << currentCode(data, email, systemNow() + (command.next ? totpStep : 0)) << "\n";
    } else if (action == "authenticator") {
        // The new secret is printed because the account's owner needs it to set up an
        // authenticator app.
        printAuthenticator(setUpAuthenticator(data, email));
    } else {
        // Only "password" is left here, since the parser accepts no other subcommand names. A new
        // one needs its own branch above, or it would end up changing a password.
        setPassword(data, email, readPassword());
        std::cout << "Password changed; the account's sessions and remembered devices were ended.\n";
    }
    return 0;
}

// The outbox folder's pending invitations as EMAIL KEY lines, then the mail queue.
int outbox(const StorePlace &place) {
    place.require(true);
    // This part is one address and key per line, with no other text, so a script can split it at
    // the space.
    for (const Letter &letter : pendingInvitations(place.location(), systemNow()))
        std::cout << letter.email << " " << letter.key << "\n";
    for (const QueuedMail &mail : queuedMail(place.location())) {
        // A failed delivery is reported as such whatever its number of attempts. Otherwise zero
        // attempts mean "queued" and more mean "retrying": with 2 attempts the line reads
        // "retrying: …, 2 attempts, next at …".
        std::cout << (mail.failed          ? "not delivered"
                      : mail.attempts == 0 ? "queued"
                                           : "retrying")
                  << ": " << mail.to << " \"" << mail.subject << "\", since " << formatTime(mail.created);
        if (mail.attempts > 0)
            std::cout << ", " << mail.attempts << (mail.attempts == 1 ? " attempt" : " attempts");
        // The time of the next try is shown only for mail that has been tried and has not been
        // given up.
        if (!mail.failed && mail.attempts > 0)
            std::cout << ", next at " << formatTime(mail.nextTry);
        if (!mail.lastError.empty())
            std::cout << "; " << mail.lastError;
        std::cout << "\n";
    }
    return 0;
}

struct ProjectCommand {
    StorePlace place;
    std::string id;
};

void addProjectCommands(CLI::App &app, ProjectCommand &project) {
    auto *group = app.add_subcommand("project", "Pause or resume a project");
    group->require_subcommand(1);
    // Both subcommands fill the same members, which works because just one of them can be given
    // per call.
    for (const auto &[name, what] : {std::pair{"pause", "Refuse the project's calls until it is resumed"},
                                     std::pair{"resume", "Accept the project's calls again"}}) {
        auto *command = group->add_subcommand(name, what);
        command->add_option("ID", project.id, "The project's identifier")->required()->type_name("ID");
        addStoreOptions(*command, project.place);
    }
}

int project(CLI::App &group, const ProjectCommand &command) {
    command.place.require();
    // The parser admits only "pause" and "resume", so anything but "resume" means pause. The flag
    // is also the state to store: true makes the project active.
    const bool resume = group.get_subcommands().front()->get_name() == "resume";
    setProjectActive(command.place.location(), command.id, resume);
    std::cout << "Project " << command.id << (resume ? " resumed.\n" : " paused.\n");
    return 0;
}

int grants(const StorePlace &place, const std::string &project) {
    place.require();
    // The time is taken once, so all grants are judged against the same moment.
    const auto active = activeGrants(place.location(), project, systemNow());
    if (active.empty())
        std::cout << "No active grants in project " << project << ".\n";
    for (const ActiveGrant &grant : active) {
        // The first 16 characters of the device's identifier keep the line readable; a shorter one
        // is printed whole.
        std::cout << "item " << grant.item << " revision " << grant.revision << " to " << grant.recipient << " (device "
                  << grant.device.substr(0, 16) << "…) by " << grant.grantor << ", until " << formatTime(grant.expires);
        // Zero stands for a grant that was not made active again after a revoke, so the addition
        // is left out.
        if (grant.reactivated != 0)
            std::cout << "; made active again after a revoke at " << formatTime(grant.reactivated);
        std::cout << "\n";
    }
    return 0;
}

// file is the target for a backup and the source for a restore. main keeps a separate instance for
// each, so their options never mix.
struct CopyCommand {
    StorePlace place;
    std::filesystem::path file;
};

void addCopyCommands(CLI::App &app, CopyCommand &backup, CopyCommand &restore) {
    auto *out = app.add_subcommand("backup", "Copy the database consistently, also while the service runs");
    addStoreOptions(*out, backup.place);
    out->add_option("--to", backup.file, "The copy (0600; replaced whole when it exists)")
        ->type_name("FILE")
        ->required();
    auto *in = app.add_subcommand("restore", "Put a copy back into a data folder whose database holds nothing");
    addStoreOptions(*in, restore.place);
    in->add_option("--from", restore.file, "The copy made by backup")->type_name("FILE")->required();
}

// The copies are of the SQLite database; a PostgreSQL database is copied with its own tools.
void requireSqlite(const StorePlace &place, const char *command) {
    // A database given with --database is a PostgreSQL one. It is refused before any file is
    // touched, because the data folder would not hold the data that was meant.
    place.require();
    if (!place.database.empty())
        throw std::runtime_error(std::string(command) +
                                 " copies the SQLite database of a data folder; copy a PostgreSQL database with "
                                 "pg_dump and pg_restore.");
}

int backup(const CopyCommand &command) {
    requireSqlite(command.place, "backup");
    const Copied copied = backupDatabase(command.place.data, command.file);
    std::cout << "Backed up " << copied.accounts << " accounts and " << copied.projects << " projects to "
              << command.file.string() << ".\n";
    return 0;
}

int restore(const CopyCommand &command) {
    requireSqlite(command.place, "restore");
    const Copied copied = restoreDatabase(command.place.data, command.file);
    // The copy holds the authenticator secrets still sealed, and the key is a file outside the
    // database. The message therefore says where the matching key has to go; without it, sign-ins
    // with a code cannot work.
    std::cout << "Restored " << copied.accounts << " accounts and " << copied.projects << " projects into "
              << command.place.data.string()
              << ".\nIts authenticator secrets open only with the secrets key of the copied database: put it in "
              << (command.place.data / secretsKeyName).string() << " or give --secrets-key FILE.\n";
    return 0;
}

int demo(const StorePlace &place, bool development) {
    // Checked first, so a refused call does not even look at the data folder.
    if (!development)
        throw std::runtime_error(std::string("demo") + developmentRefusal);
    place.require();
    const Demo team = createDemo(place.location());
    // On a second run there is nothing to show: the passwords are printed at creation only, and
    // this path returns success without them.
    if (!team.created) {
        std::cout << "The demo team exists already; its passwords and secrets were shown when it was created.\n";
        return 0;
    }
    std::cout << "Demo team created. Its passwords and authenticator secrets are shown only now.\n";
    for (const DemoPerson &person : team.people)
        std::cout << "\n"
                  << person.email << "\n  Password: " << person.password
                  << "\n  Authenticator secret: " << person.authenticator.secret << "\n  " << person.authenticator.uri
                  << "\n";
    // Relies on the order of people: the first is the project's owner and the last its member.
    std::cout << "\nProject: " << team.project << " (owner " << team.people.front().email << ", member "
              << team.people.back().email << ")\n";
    return 0;
}

} // namespace

int migrate(const StorePlace &place) {
    place.require(true);
    // For this command --database names the target, while the source is the SQLite file in the
    // data folder. Both are needed, so an empty one is refused.
    if (place.database.empty())
        throw std::runtime_error("Give the PostgreSQL database to copy into with --database URI.");
    const std::vector<CopiedTable> tables = copyToPostgres(place.data, place.database);
    std::cout << "Copied " << (place.data / databaseName).string() << " into the PostgreSQL database:\n";
    constexpr std::size_t shortDigest = 16;
    for (const CopiedTable &table : tables) {
        // Pads the names to a column 20 wide: "accounts" has 8 characters and gets 12 spaces.
        // Names of 20 or more get one space; the comparison also keeps the unsigned subtraction
        // from wrapping round.
        std::cout << "  " << table.name << std::string(table.name.size() < 20 ? 20 - table.name.size() : 1, ' ')
                  << table.rows << (table.rows == 1 ? " row " : " rows") << "  sha256 "
                  << table.digest.substr(0, shortDigest) << "\n";
    }
    // Reached only if copyToPostgres() returned normally, since an exception would have gone
    // straight to main.
    std::cout << "Every table's row count and digest match in both. Serve with --database from now on; the data "
                 "folder keeps the outbox.\n";
    return 0;
}

// The structs are declared here, ahead of parsing, because the parser keeps references to them and
// writes into them later. Each command has its own StorePlace, so the options of one never show up
// in another.
int main(int argc, char **argv) {
    CLI::App app("tessaloom-service: the development service and its administration commands.", "tessaloom-service");
    app.require_subcommand(1);
    ServeCommand serveCommand;
    addServeCommand(app, serveCommand);
    AccountCommand accountCommand;
    addAccountCommands(app, accountCommand);
    StorePlace outboxPlace;
    addStoreOptions(*app.add_subcommand("outbox", "List the invitations in the outbox folder, then the mail queue"),
                    outboxPlace);
    ProjectCommand projectCommand;
    addProjectCommands(app, projectCommand);
    StorePlace demoPlace;
    bool development = false;
    auto *demoCommand = app.add_subcommand("demo", "Create a demo team and show its passwords and secrets");
    addStoreOptions(*demoCommand, demoPlace);
    addDevelopment(*demoCommand, development);
    StorePlace grantsPlace;
    std::string grantsProject;
    auto *grantsCommand = app.add_subcommand(
        "grants", "List a project's active grants, with when each was last made active again after a revoke");
    addStoreOptions(*grantsCommand, grantsPlace);
    grantsCommand->add_option("--project", grantsProject, "The project's identifier")->type_name("ID")->required();
    StorePlace rekeyPlace;
    addStoreOptions(*app.add_subcommand("rekey", "Seal every authenticator secret under a new key, written over the "
                                                 "key file (stop the service first)"),
                    rekeyPlace);
    CopyCommand backupCommand;
    CopyCommand restoreCommand;
    addCopyCommands(app, backupCommand, restoreCommand);
    StorePlace migratePlace;
    addStoreOptions(*app.add_subcommand("migrate", "Copy the data folder's SQLite database into an empty "
                                                   "PostgreSQL database (--database), checking every table"),
                    migratePlace);
    // A bare call prints the help and returns 2, which sets it apart from a command that failed
    // with 1.
    if (argc < 2) {
        std::cout << app.help();
        return 2;
    }
    try {
        // A value of zero or more is an exit code and ends the program here; a negative one means
        // that parsing succeeded and the command should run.
        if (const int refused = parse(app, argc, argv); refused >= 0)
            return refused;
        // Exactly one subcommand is required above, so the first is the one that was given.
        CLI::App *command = app.get_subcommands().front();
        const std::string name = command->get_name();
        if (name == "serve")
            return serve(serveCommand);
        if (name == "account")
            return account(*command, accountCommand);
        if (name == "outbox")
            return outbox(outboxPlace);
        if (name == "project")
            return project(*command, projectCommand);
        if (name == "grants")
            return grants(grantsPlace, grantsProject);
        if (name == "rekey") {
            rekeyPlace.require();
            rekeySecrets(rekeyPlace.location());
            // Names the key file actually in use: the one given by option or, without it, the
            // default name inside the data folder.
            std::cout
                << "Every authenticator secret is sealed under a new key, now in "
                << (rekeyPlace.secretsKey.empty() ? rekeyPlace.data / secretsKeyName : rekeyPlace.secretsKey).string()
                << ". Start the service again.\n";
            return 0;
        }
        if (name == "backup")
            return backup(backupCommand);
        if (name == "restore")
            return restore(restoreCommand);
        if (name == "migrate")
            return migrate(migratePlace);
        // The only command left is demo. A new command needs its own test above this line, or it
        // would run demo instead.
        return demo(demoPlace, development);
    } catch (const std::exception &error) {
        // Messages of the exceptions are written for the person at the terminal, so they are
        // printed as they are, after the program's name.
        std::cerr << "tessaloom-service: " << error.what() << "\n";
        return 1;
    }
}
