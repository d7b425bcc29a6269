// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <iostream>
#include <set>
#include <stdexcept>

namespace tl::service {
namespace {

// Declares the options that commands share and turns the command line, with an options file, into
// checked values. addConfig gives a command its --config flag and installs one OptionsFile at the
// program's root; during parse() the file's name goes to the root, which then has OptionsFile read
// it for the command that was given. Times and counts pass through duration() and number(). These
// throw std::runtime_error, which parse() does not catch, so its caller has to; CLI11's own errors
// become messages and an exit code.
constexpr const char *configFlag = "--config";
constexpr const char *blanks = " \t\r";

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool goodKey(const std::string &name) {
    if (name.empty())
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// One `name = value` a line; the value is the rest of the line (quotes around it are taken off), so a path
// may hold spaces and `#`. No sections, no lists: a list option takes its items separated by commas. The
// names are those of the command given on the command line, whose options the file sets where the
// command line did not.
class OptionsFile : public CLI::Config {
public:
    explicit OptionsFile(CLI::App &root) : root_(root) {}
    void strict(const CLI::App *command) { strict_.insert(command); }

    std::string to_config(const CLI::App *, bool, bool, std::string) const override { return {}; }

    std::vector<CLI::ConfigItem> from_config(std::istream &input) const override {
        std::vector<std::string> parents;
        const CLI::App *command = &root_;
        // get_subcommands() gives the commands found on the command line, so the loop ends at the
        // innermost one. For `serve`, parents becomes {"serve"} and each item is filed under that
        // command.
        while (!command->get_subcommands().empty()) {
            command = command->get_subcommands().front();
            parents.push_back(command->get_name());
        }
        std::vector<CLI::ConfigItem> items;
        std::string line;
        // Blank and comment lines count too, so the number in a message matches the file.
        for (int number = 1; std::getline(input, line); ++number) {
            line = trimmed(line);
            if (line.empty() || line.front() == '#')
                continue;
            // The first = splits the line, so the value may hold more of them: "name = a=b" gives
            // the value "a=b".
            const auto equals = line.find('=');
            const std::string where = "Line " + std::to_string(number) + " of the options file";
            if (equals == std::string::npos)
                throw CLI::ConfigError(where + " needs the form name = value.");
            CLI::ConfigItem item;
            item.parents = parents;
            item.name = trimmed(line.substr(0, equals));
            if (!goodKey(item.name))
                throw CLI::ConfigError(where + " names no option (lower-case letters, digits and -).");
            for (const auto &earlier : items)
                if (earlier.name == item.name)
                    throw CLI::ConfigError(where + " repeats " + item.name + ".");
            std::string value = trimmed(line.substr(equals + 1));
            // Done after trimming, so spaces inside the quotes survive. A lone quote is too short
            // to be a pair and stays in the value.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            item.inputs = {value};
            if (command->get_option_no_throw("--" + item.name) == nullptr) {
                // The administration commands read the file written for `serve`, and take what they know.
                if (strict_.count(command) != 0)
                    throw CLI::ConfigError("The options file names no option of this command: " + item.name);
                continue;
            }
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    CLI::App &root_;
    std::set<const CLI::App *> strict_;
};

} // namespace

// The folder may be left out only when a database is given and the caller does not ask for a
// folder as well.
void StorePlace::require(bool folder) const {
    if (!database.empty())
        checkDatabaseUri(database);
    if (data.empty() && (folder || database.empty()))
        throw std::runtime_error("Give the data folder with --data DIR.");
}

void addConfig(CLI::App &command, bool strict) {
    // CLI11 reads an options file only for the whole program: the command's --config hands its file to
    // the program's (hidden) one, and the file's names are taken as the command's.
    CLI::App *root = &command;
    while (root->get_parent() != nullptr)
        root = root->get_parent();
    if (root->get_config_ptr() == nullptr) {
        root->set_config(configFlag)->group("");
        root->config_formatter(std::make_shared<OptionsFile>(*root));
        root->allow_config_extras(CLI::config_extras_mode::error);
    }
    // The cast holds because the root's formatter is the OptionsFile set above; a config flag put
    // on the root by other code would break it.
    if (strict)
        std::static_pointer_cast<OptionsFile>(root->get_config_formatter())->strict(&command);
    // trigger_on_parse runs the callback while the arguments are being read, before the root looks
    // for its options file; without it the file's name would come too late. configurable(false)
    // keeps an options file from naming another.
    command
        .add_option_function<std::string>(
            configFlag, [root](const std::string &file) { root->get_config_ptr()->add_result(file); },
            "Read options from FILE (one name = value a line); the command line wins")
        ->type_name("FILE")
        ->configurable(false)
        ->trigger_on_parse();
}

// The options write straight into place, which must outlive the parsing. Their long names are also
// the keys of the options file, such as secrets-key.
void addStoreOptions(CLI::App &command, StorePlace &place, bool strict) {
    command.add_option("--data", place.data, "The data folder (the SQLite database and the outbox)")->type_name("DIR");
    command
        .add_option("--database", place.database,
                    "A PostgreSQL database instead of the data folder's (postgresql://…); several instances may "
                    "share it")
        ->type_name("URI");
    command
        .add_option("--secrets-key", place.secretsKey,
                    "The key that seals the authenticator secrets, in a file only its owner can read (default: "
                    "secrets.key in the data folder, made there on first use)")
        ->type_name("FILE");
    addConfig(command, strict);
}

// The callback keeps its own copy of the flag's name for messages but only a reference to target,
// so target must still exist when the command line is parsed.
void addTime(CLI::App &command, const std::string &flag, std::int64_t &target, const std::string &what) {
    command
        .add_option_function<std::string>(
            flag, [flag, &target](const std::string &text) { target = duration(flag, text); }, what)
        ->type_name("TIME");
}

void addCount(CLI::App &command, const std::string &flag, int &target, const std::string &what) {
    command
        .add_option_function<std::string>(
            flag, [flag, &target](const std::string &text) { target = number(flag, text); }, what)
        ->type_name("N");
}

std::int64_t duration(const std::string &flag, const std::string &text) {
    std::size_t used = 0;
    long long value = 0;
    try {
        // stoll stops at the first character after the digits and leaves its position in used:
        // "15m" gives 15 and the unit "m", so 900 seconds. "1h30m" leaves "h30m", which matches no
        // unit and is refused below.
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
    // Cannot overflow, as value is at most maxDuration / scale here.
    return value * scale;
}

int number(const std::string &flag, const std::string &text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // "5x" stops short of the end and fails this test; text without a number, or with one
        // beyond int, has thrown already. All of them reach the one message below.
        if (used == text.size() && value > 0)
            return value;
    } catch (const std::exception &) {
    }
    throw std::runtime_error(flag + " needs a positive number.");
}

// Returns -1 when the program should go on, else its exit code. The specific CLI11 errors are
// caught first: they derive from ParseError, so the last handler would take them too.
int parse(CLI::App &app, int argc, char **argv) {
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::ExtrasError &) {
        const auto extras = app.remaining(true);
        std::cerr << "tessaloom-service: Unexpected argument: " << (extras.empty() ? std::string() : extras.front())
                  << "\nRun with --help for the commands and their options.\n";
    } catch (const CLI::RequiredError &error) {
        std::cerr << "tessaloom-service: " << error.what() << "\nRun with --help for the commands and their options.\n";
    } catch (const CLI::ParseError &error) {
        std::cerr << "tessaloom-service: " << error.what() << "\n";
    }
    return 1;
}

} // namespace tl::service
