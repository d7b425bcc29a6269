// SPDX-License-Identifier: GPL-3.0-or-later
// The account web page the application opens (with #register, #reset or #workspaces) and the pages of its
// mailed links: plain HTML forms, no script, every form tied to its visitor's cookie.
#pragma once

#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tl::service {

struct Backend;

constexpr const char *accountPagePath = "/account";
constexpr const char *accountStylePath = "/account/style.css";
constexpr const char *formTokenField = "form_token";

const char *accountStyleSheet();
// The fixed paths of the account page's routes (a link's token follows its path), for the request log to tell
// them from identifiers.
std::vector<std::string> accountPagePaths();
// The account page's routes below accountPagePath.
void accountPageRoutes(httplib::Server &engine, Backend &backend);
// The headers every answer of the service carries; Strict-Transport-Security only over TLS.
void securityHeaders(httplib::Response &res, bool tls);
// The same headers but Strict-Transport-Security, as lines of a raw answer.
std::string securityHeaderLines();
// Records the page's address for mailed links and makes the form key, once per store; at start.
void prepareAccountPage(Backend &backend, const std::string &address);

} // namespace tl::service
