// SPDX-License-Identifier: GPL-3.0-or-later
#include "Html.h"

#include "AccountPage.h"

namespace tl::service::html {
namespace {

// Builds the HTML of the account page as strings, from the smallest piece up. Callers make inputs
// with field(), join them and hand them to form(), then pass the finished sections to page(),
// which wraps them in the shared frame. Plain text is escaped at the moment it enters the markup,
// while parameters that already hold HTML are inserted unchanged. Nothing is kept between calls.
constexpr const char *productName = "Tessaloom";

// Starts with a space, so calls can be chained directly after a tag name or another attribute.
std::string attribute(const char *name, const std::string &value) {
    return std::string(" ") + name + "=\"" + escape(value) + "\"";
}

} // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written here are not escaped again: a<b&c becomes
    // a&lt;b&amp;c. Escaping a text twice would show the references to the reader.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string field(const Field &f) {
    const std::string id = "field-" + f.name;
    std::string described;
    std::string notes;
    if (!f.hint.empty()) {
        described += id + "-hint";
        notes += "<p class=\"hint\" id=\"" + id + "-hint\">" + escape(f.hint) + "</p>\n";
    }
    if (!f.error.empty()) {
        // With both notes present the ids are separated by a space, as aria-describedby expects:
        // for the name code, "field-code-hint field-code-error".
        described += (described.empty() ? "" : " ") + id + "-error";
        notes += "<p class=\"error\" id=\"" + id + "-error\">" + escape(f.error) + "</p>\n";
    }
    std::string input = "<input" + attribute("id", id) + attribute("name", f.name) + attribute("type", f.type);
    // A password is dropped even when the caller filled in value, so it never returns in the page.
    if (f.type != "password" && !f.value.empty())
        input += attribute("value", f.value);
    if (!f.autocomplete.empty())
        input += attribute("autocomplete", f.autocomplete);
    if (f.numeric)
        input += " inputmode=\"numeric\" spellcheck=\"false\"";
    if (f.required)
        input += " required";
    if (!f.error.empty())
        input += " aria-invalid=\"true\"";
    if (!described.empty())
        input += attribute("aria-describedby", described);
    input += ">\n";
    return "<div class=\"field" + std::string(f.error.empty() ? "" : " invalid") + "\">\n<label" +
           attribute("for", id) + ">" + escape(f.label) + "</label>\n" + input + notes + "</div>\n";
}

// The parameter fields is HTML, normally the joined results of field(), and goes in unescaped; the
// button's label is text. An empty name leaves the form without a name attribute.
std::string form(const std::string &action, const std::string &token, const std::string &fields,
                 const std::string &button, const std::string &name) {
    return "<form method=\"post\"" + attribute("action", action) + (name.empty() ? "" : attribute("name", name)) +
           ">\n<input type=\"hidden\" name=\"" + formTokenField + "\"" + attribute("value", token) + ">\n" + fields +
           "<button type=\"submit\">" + escape(button) + "</button>\n</form>\n";
}

std::string alert(const std::string &text) { return "<p class=\"alert\" role=\"alert\">" + escape(text) + "</p>\n"; }

std::string paragraph(const std::string &text) { return "<p>" + escape(text) + "</p>\n"; }

std::string code(const std::string &text) { return "<code>" + escape(text) + "</code>"; }

// The title is text and gets escaped, but main must be finished HTML. With navigation on, main
// needs elements with the ids register, reset and workspaces for the links to land on.
std::string page(const std::string &title, const std::string &main, bool navigation) {
    std::string nav;
    if (navigation)
        nav = "<nav aria-label=\"Account page\"><ul>\n"
              "<li><a href=\"#register\">Create an account</a></li>\n"
              "<li><a href=\"#reset\">Reset your password</a></li>\n"
              "<li><a href=\"#workspaces\">Your projects</a></li>\n"
              "</ul></nav>\n";
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
           escape(title) + " · " + productName +
           "</title>\n"
           "<link rel=\"stylesheet\" href=\"" +
           std::string(accountStylePath) +
           "\">\n<link rel=\"icon\" href=\"data:,\">\n</head>\n<body>\n"
           "<header><a class=\"brand\" href=\"" +
           std::string(accountPagePath) + "\">" + productName + "</a></header>\n" + nav + "<main>\n" + main +
           "</main>\n</body>\n</html>\n";
}

} // namespace tl::service::html
