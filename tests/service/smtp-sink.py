#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A mail relay for tests on a loopback port: STARTTLS with the given certificate (required when given), AUTH
# with one user, and each accepted message written, decoded, as a JSON file into a folder. The first
# --refuse-first messages are refused for now (451); messages to --refuse-address are refused for good (550).
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse-first", type=int, default=0)
    parser.add_argument("--refuse-address", default="")
    args = parser.parse_args()

    class Sink:
        def __init__(self):
            self.seen = 0

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address == args.refuse_address:
                return "550 5.1.1 No such mailbox"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            self.seen += 1
            if self.seen <= args.refuse_first:
                return "451 4.3.0 Try again later"
            message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
            parts = {part.get_content_type(): part.get_content() for part in message.walk() if not part.is_multipart()}
            record = {
                "from": envelope.mail_from,
                "to": envelope.rcpt_tos,
                "tls": session.ssl is not None,
                "login": session.auth_data if session.authenticated else None,
                "subject": str(message["subject"]),
                "sender": str(message["from"]),
                "text": parts.get("text/plain", ""),
                "html": parts.get("text/html", ""),
            }
            path = os.path.join(args.folder, "%d.json" % self.seen)
            with open(path + ".partial", "w", encoding="utf-8") as out:
                json.dump(record, out)
            os.rename(path + ".partial", path)
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
        return AuthResult(success=ok, auth_data=auth_data.login.decode() if ok else None)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    sink = Sink()
    settings = dict(tls_context=context, require_starttls=context is not None)
    if args.user:
        settings.update(authenticator=authenticate, auth_required=True, auth_require_tls=context is not None)

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: SMTP(sink, hostname="sink.test", **settings), "127.0.0.1", 0)
        port = server.sockets[0].getsockname()[1]
        with open(args.port_file + ".partial", "w") as out:
            out.write("%d\n" % port)
        os.rename(args.port_file + ".partial", args.port_file)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
