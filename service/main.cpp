// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-service: the development service and its administration commands.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Admin.h"
#include "Api.h"
#include "Options.h"
#include "Secrets.h"
#include "Service.h"

using namespace tl::service;

namespace {

constexpr const char *usage =
    "Usage:\n"
    "  tessaloom-service serve --data DIR [--listen HOST:PORT] [--port-file FILE] [--cert PEM --key PEM]\n"
    "        [--session-idle T] [--challenge-lifetime T] [--remember-lifetime T] [--grant-lifetime T]\n"
    "        [--relay-wait T] [--invitation-lifetime T] [--failure-limit N] [--failure-window T]\n"
    "        [--no-storage] [--threads N] [--compress never|remote|always]\n"
    "  tessaloom-service account add EMAIL --data DIR [--admin] [--no-authenticator]   (password on standard input)\n"
    "  tessaloom-service account invite EMAIL --data DIR [--account-page URL]\n"
    "  tessaloom-service account code EMAIL --data DIR [--next]\n"
    "  tessaloom-service account authenticator EMAIL --data DIR\n"
    "  tessaloom-service account password EMAIL --data DIR   (new password on standard input)\n"
    "  tessaloom-service outbox --data DIR\n"
    "  tessaloom-service project pause|resume ID --data DIR\n"
    "  tessaloom-service demo --data DIR\n"
    "The account page (https://HOST/account, or --account-page URL as people reach it) registers invited people,\n"
    "resets passwords by mail and lists a person's projects; --open-registration lets any address of DOMAIN ask\n"
    "for a registration link there. `account invite` mails a registration link that works once, for 48 hours.\n"
    "Times T are seconds, or a number followed by s, m, h or d, up to 100 years. Port 0 picks a free port.\n"
    "Answers go out gzip-compressed to clients that accept it: never, only to clients on other machines (remote,\n"
    "the default) or always.\n";

constexpr long long maxDuration = 36500LL * 86400;

class Arguments {
public:
    Arguments(int argc, char **argv) : items_(argv + 1, argv + argc) {}

    std::optional<std::string> take(const std::string &flag) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == flag) {
                if (i + 1 >= items_.size())
                    throw std::runtime_error(flag + " needs a value.");
                std::string value = items_[i + 1];
                items_.erase(items_.begin() + static_cast<long>(i), items_.begin() + static_cast<long>(i) + 2);
                return value;
            }
        return std::nullopt;
    }

    bool has(const std::string &flag) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == flag) {
                items_.erase(items_.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }

    std::string word(const char *what) {
        if (items_.empty() || items_.front().rfind("--", 0) == 0)
            throw std::runtime_error(std::string("Missing ") + what + ".");
        std::string value = items_.front();
        items_.erase(items_.begin());
        return value;
    }

    void done() const {
        if (!items_.empty())
            throw std::runtime_error("Unexpected argument: " + items_.front());
    }

private:
    std::vector<std::string> items_;
};

std::int64_t duration(const std::string &flag, const std::string &text) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::out_of_range &) {
        throw std::runtime_error(flag + " needs a time of at most 100 years (36500d).");
    } catch (const std::exception &) {
        throw std::runtime_error(flag + " needs a time such as 30, 90s, 15m, 24h or 30d.");
    }
    const std::string unit = text.substr(used);
    const long long scale = unit.empty() || unit == "s" ? 1
                            : unit == "m"               ? 60
                            : unit == "h"               ? 3600
                            : unit == "d"               ? 86400
                                                        : 0;
    if (scale == 0 || value <= 0)
        throw std::runtime_error(flag + " needs a positive time such as 30, 90s, 15m, 24h or 30d.");
    // Lifetimes are added to the clock; a bound far below the integer limits keeps every sum meaningful.
    if (value > maxDuration / scale)
        throw std::runtime_error(flag + " needs a time of at most 100 years (36500d).");
    return value * scale;
}

int number(const std::string &flag, const std::string &text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value > 0)
            return value;
    } catch (const std::exception &) {
    }
    throw std::runtime_error(flag + " needs a positive number.");
}

std::filesystem::path dataFolder(Arguments &args) {
    const auto data = args.take("--data");
    if (!data)
        throw std::runtime_error("Give the data folder with --data DIR.");
    return *data;
}

std::string readPassword() {
    std::string password((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

bool loopback(const std::string &host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

void writePortFile(const std::string &file, int port) {
    // Written beside and renamed, so a reader never sees a partial number.
    const std::string partial = file + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << port << "\n";
        if (!out.flush())
            throw std::runtime_error("Cannot write the port file " + file + ".");
    }
    if (std::rename(partial.c_str(), file.c_str()) != 0)
        throw std::runtime_error("Cannot write the port file " + file + ".");
}

// The page's address as people reach it: an http or https URL without a query or fragment.
void checkPageAddress(const std::string &address) {
    const bool scheme = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!scheme || address.find_first_of("?# \t\r\n") != std::string::npos || address.find("://") + 3 >= address.size())
        throw std::runtime_error("--account-page needs an address such as https://tessaloom.example.com/account.");
}

std::string registrationDomain(const std::string &text) {
    const std::string domain = normalEmail(text);
    if (!plausibleEmail("name@" + domain))
        throw std::runtime_error("--open-registration needs a mail domain such as example.com.");
    return domain;
}

int serve(Arguments &args) {
    Options options;
    options.data = dataFolder(args);
    if (const auto listen = args.take("--listen")) {
        const auto colon = listen->rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw std::runtime_error("--listen needs HOST:PORT, for example 127.0.0.1:0.");
        options.host = listen->substr(0, colon);
        if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
            options.host = options.host.substr(1, options.host.size() - 2);
        const std::string port = listen->substr(colon + 1);
        options.port = port == "0" ? 0 : number("--listen", port);
        if (options.port > 65535)
            throw std::runtime_error("--listen needs a port up to 65535.");
    }
    const auto portFile = args.take("--port-file");
    options.cert = args.take("--cert").value_or("");
    options.key = args.take("--key").value_or("");
    const std::pair<const char *, std::int64_t *> times[] = {{"--session-idle", &options.sessionIdle},
                                                             {"--challenge-lifetime", &options.challengeLifetime},
                                                             {"--remember-lifetime", &options.rememberLifetime},
                                                             {"--grant-lifetime", &options.grantLifetime},
                                                             {"--relay-wait", &options.relayWait},
                                                             {"--invitation-lifetime", &options.invitationLifetime},
                                                             {"--failure-window", &options.failureWindow}};
    for (const auto &[flag, target] : times)
        if (const auto value = args.take(flag))
            *target = duration(flag, *value);
    if (const auto value = args.take("--failure-limit"))
        options.failureLimit = number("--failure-limit", *value);
    if (const auto value = args.take("--threads"))
        options.threads = number("--threads", *value);
    if (const auto value = args.take("--compress")) {
        const std::pair<const char *, Compression> choices[] = {
            {"never", Compression::never}, {"remote", Compression::remote}, {"always", Compression::always}};
        const auto chosen =
            std::find_if(std::begin(choices), std::end(choices), [&](const auto &c) { return *value == c.first; });
        if (chosen == std::end(choices))
            throw std::runtime_error("--compress needs never, remote (clients on other machines) or always.");
        options.compression = chosen->second;
    }
    options.storageConfigured = !args.has("--no-storage");
    options.accountPage = args.take("--account-page").value_or("");
    if (!options.accountPage.empty())
        checkPageAddress(options.accountPage);
    while (const auto domain = args.take("--open-registration"))
        options.openRegistration.push_back(registrationDomain(*domain));
    args.done();
    // Tokens and cookies must not cross a network in the clear.
    if (options.cert.empty() && !loopback(options.host))
        throw std::runtime_error("Plain HTTP is offered on loopback addresses only; give --cert and --key for " +
                                 options.host + ".");

    ::umask(077);
    // Every connection and every database connection takes a descriptor: allow as many as the system lets
    // this process have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Service service(options);
    const int port = service.start();
    std::cout << "Listening on " << service.baseUrl() << " (port " << port << ")" << std::endl;
    if (portFile)
        writePortFile(*portFile, port);
    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}

void printAuthenticator(const Authenticator &authenticator) {
    std::cout << "Authenticator secret: " << authenticator.secret << "\n" << authenticator.uri << "\n";
}

int account(Arguments &args) {
    const std::string action = args.word("an account command (invite, add, code, authenticator, password)");
    const std::string email = args.word("the email address");
    const auto data = dataFolder(args);
    if (action == "invite") {
        const std::string page = args.take("--account-page").value_or("");
        if (!page.empty())
            checkPageAddress(page);
        args.done();
        const auto letter = inviteToRegister(data, email, page, defaultRegistrationLifetime);
        std::cout << "A registration link for " << normalEmail(email)
                  << " is mailed; it works once, for 48 hours.\nNo mail delivery is set up: the message is in "
                  << letter.string() << "\n";
        return 0;
    }
    if (action == "add") {
        const bool admin = args.has("--admin");
        const bool authenticator = !args.has("--no-authenticator");
        args.done();
        const Authenticator created = addAccount(data, email, readPassword(), admin, authenticator);
        std::cout << "Account " << normalEmail(email) << " added" << (admin ? " (platform administrator)" : "")
                  << ".\n";
        if (authenticator)
            printAuthenticator(created);
        else
            std::cout << "Its authenticator is not set up; run: tessaloom-service account authenticator " << email
                      << "\n";
        return 0;
    }
    // The next step's code lets a second device sign in to the same account within one step: each
    // step's code is accepted once, and one step of drift is allowed.
    const bool next = action == "code" && args.has("--next");
    args.done();
    if (action == "code") {
        std::cout << currentCode(data, email, systemNow() + (next ? totpStep : 0)) << "\n";
    } else if (action == "authenticator") {
        printAuthenticator(setUpAuthenticator(data, email));
    } else if (action == "password") {
        setPassword(data, email, readPassword());
        std::cout << "Password changed; the account's sessions and remembered devices were ended.\n";
    } else {
        throw std::runtime_error("Unknown account command: " + action);
    }
    return 0;
}

int outbox(Arguments &args) {
    const auto data = dataFolder(args);
    args.done();
    for (const Letter &letter : pendingInvitations(data, systemNow()))
        std::cout << letter.email << " " << letter.key << "\n";
    return 0;
}

int project(Arguments &args) {
    const std::string action = args.word("pause or resume");
    const std::string id = args.word("the project identifier");
    const auto data = dataFolder(args);
    args.done();
    if (action != "pause" && action != "resume")
        throw std::runtime_error("Unknown project command: " + action);
    setProjectActive(data, id, action == "resume");
    std::cout << "Project " << id << (action == "resume" ? " resumed.\n" : " paused.\n");
    return 0;
}

int demo(Arguments &args) {
    const auto data = dataFolder(args);
    args.done();
    const Demo team = createDemo(data);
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
    std::cout << "\nProject: " << team.project << " (owner " << team.people.front().email << ", member "
              << team.people.back().email << ")\n";
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        Arguments args(argc, argv);
        if (argc < 2 || args.has("--help") || args.has("-h")) {
            std::cout << usage;
            return argc < 2 ? 2 : 0;
        }
        const std::string command = args.word("a command");
        if (command == "serve")
            return serve(args);
        if (command == "account")
            return account(args);
        if (command == "outbox")
            return outbox(args);
        if (command == "project")
            return project(args);
        if (command == "demo")
            return demo(args);
        std::cerr << "Unknown command: " << command << "\n" << usage;
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "tessaloom-service: " << error.what() << "\n";
        return 1;
    }
}
