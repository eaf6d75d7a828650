"""A loopback SMTP server for the delivery tests (aiosmtpd).

  smtp_server.py SPOOL [--tls starttls|implicit CERT KEY] [--auth USER PASS]
                 [--plain-auth] [--mode accept|refuse|stall|drop]

Prints "PORT n" once it listens. Every accepted message goes to the spool
(see common.Spool) with its envelope ("mail-from", "rcpt" fields)."""
import argparse
import asyncio
import email
import email.policy
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

try:
    from aiosmtpd.smtp import SMTP, AuthResult
except ImportError:
    common.missing("aiosmtpd")


def sink(sock, spool):
    """A bare SMTP dialogue that takes large messages quickly: the first
    attachment is base64-decoded in one go (aiosmtpd reads line by line)."""
    import binascii
    import re
    conn, _ = sock.accept()
    f = conn.makefile("rb")
    conn.sendall(b"220 sink\r\n")
    while True:
        line = f.readline()
        if not line:
            return
        verb = line[:4].upper()
        if verb == b"DATA":
            conn.sendall(b"354 go on\r\n")
            chunks = []
            tail = b""
            while not tail.endswith(b"\r\n.\r\n"):
                chunk = f.read1(1 << 20)
                if not chunk:
                    return
                chunks.append(chunk)
                tail = (tail + chunk)[-5:]
            raw = b"".join(chunks)
            fields, parts = [], []
            m = re.search(rb"Content-Disposition: attachment[^\r]*\r\n(?:[^\r]+\r\n)*\r\n", raw)
            if m:
                end = raw.find(b"\r\n--", m.end())
                parts.append(binascii.a2b_base64(raw[m.end():end]))
                fields.append(("attachment", ""))
            spool.write(b"", fields, parts)
            conn.sendall(b"250 accepted\r\n")
        elif verb == b"QUIT":
            conn.sendall(b"221 bye\r\n")
            return
        elif verb == b"EHLO":
            conn.sendall(b"250-sink\r\n250 8BITMIME\r\n")
        else:
            conn.sendall(b"250 OK\r\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("spool")
    ap.add_argument("--tls", nargs=3, metavar=("KIND", "CERT", "KEY"))
    ap.add_argument("--auth", nargs=2, metavar=("USER", "PASS"))
    ap.add_argument("--plain-auth", action="store_true")
    ap.add_argument("--mode", default="accept")
    args = ap.parse_args()
    sock = common.listen()
    port = sock.getsockname()[1]

    if args.mode == "sink":
        common.announce(port)
        sink(sock, common.Spool(args.spool))
        return

    if args.mode in ("stall", "drop"):
        common.announce(port)
        held = []
        while True:
            conn, _ = sock.accept()
            if args.mode == "drop":
                conn.sendall(b"220 loopback ready\r\n")
                conn.close()
            else:
                held.append(conn)  # never answers

    spool = common.Spool(args.spool)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.mode == "refuse":
                return "550 5.7.1 Recipient refused"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            raw = envelope.original_content or envelope.content
            message = email.message_from_bytes(raw, policy=email.policy.default)
            fields, parts = common.describe(message)
            fields.insert(0, ("mail-from", envelope.mail_from))
            for r in envelope.rcpt_tos:
                fields.append(("rcpt", r))
            fields.append(("tls", "1" if session.ssl or implicit else "0"))
            fields.append(("authenticated", "1" if session.authenticated else "0"))
            spool.write(raw, fields, parts)
            return "250 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (args.auth is not None and auth_data.login.decode() == args.auth[0]
              and auth_data.password.decode() == args.auth[1])
        return AuthResult(success=ok)

    tls = common.tls_context(args.tls[1], args.tls[2]) if args.tls else None
    starttls = tls if args.tls and args.tls[0] == "starttls" else None
    implicit = tls if args.tls and args.tls[0] == "implicit" else None

    def factory():
        return SMTP(Handler(), hostname="loopback", data_size_limit=None,
                    enable_SMTPUTF8=True, decode_data=False,
                    tls_context=starttls, require_starttls=starttls is not None,
                    authenticator=authenticator if args.auth else None,
                    auth_required=args.auth is not None,
                    # an implicit-TLS connection is not seen as TLS by aiosmtpd
                    auth_require_tls=not args.plain_auth and implicit is None)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, sock=sock, ssl=implicit))
    common.announce(port)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
