// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccountPage.h"

namespace tl::service {

std::string accountPage() {
    return R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tessaloom development service · Accounts</title>
<style>
body { font: 16px/1.5 sans-serif; max-width: 44em; margin: 3em auto; padding: 0 1em; color: #222; }
code, pre { background: #f2f2f5; padding: 0.1em 0.3em; border-radius: 4px; }
pre { padding: 0.8em; overflow-x: auto; }
section { margin-top: 2em; }
section:target { border-left: 4px solid #4b46c8; padding-left: 1em; }
</style>
</head>
<body>
<h1>Accounts on this development service</h1>
<p>This is a local development and test service. It keeps real accounts, authenticator codes and sessions,
but it has no website for managing them: accounts are managed with the <code>tessaloom-service</code>
command on the machine that runs it, against the same data folder.</p>

<section id="register">
<h2>Register</h2>
<p>Create an account; the password is read from standard input, and the authenticator secret is printed once:</p>
<pre>printf %s 'a long password' | tessaloom-service account add you@example.com --data DIR</pre>
<p>Add the printed <code>otpauth://</code> address or secret to an authenticator app. For development,
<code>tessaloom-service account code you@example.com --development --data DIR</code> prints the current six-digit code.</p>
<p>An account created with <code>--no-authenticator</code> signs in only after
<code>tessaloom-service account authenticator you@example.com --data DIR</code> has set up its authenticator.</p>
</section>

<section id="reset">
<h2>Reset a password or an authenticator</h2>
<p>Run <code>account password EMAIL</code> (new password on standard input) or <code>account authenticator EMAIL</code>
(a new secret, printed once). Both end the account's sessions and remembered devices.</p>
</section>

<section id="workspaces">
<h2>Projects</h2>
<p>Projects are created and joined in the Tessaloom application. Invitations are not mailed: each one is written to the
<code>outbox</code> folder inside the data folder, and <code>tessaloom-service outbox --data DIR</code> lists the pending
invitation keys. <code>project pause ID</code> and <code>project resume ID</code> set a project inactive or active again.
Web-only projects (“legacy” storage) have no web workspace on this service.</p>
</section>
</body>
</html>
)html";
}

} // namespace tl::service
