"""A loopback news server for the delivery tests: the part of RFC 3977 a
poster meets (greeting, CAPABILITIES, MODE READER, POST with dot-stuffing,
QUIT) and RFC 4643 AUTHINFO USER/PASS, for one local group.

  nntp_server.py SPOOL GROUP [--auth USER PASS] [--tls CERT KEY]
                 [--starttls CERT KEY]
                 [--mode accept|stall|toolarge|readonly] [--max-size BYTES]

--tls is implicit TLS; --starttls offers STARTTLS (RFC 4642) and then
requires it for AUTHINFO and POST. Prints "PORT n" once it listens. Each accepted article goes to the spool
(see common.Spool) with its "newsgroups" header and "authenticated"."""
import argparse
import email
import email.policy
import os
import socket
import ssl
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def serve(conn, args, spool, lock, starttls):
    state = {"conn": conn, "tls": False}
    f = conn.makefile("rb")

    def say(text):
        state["conn"].sendall(text.encode() + b"\r\n")

    say("201 read only" if args.mode == "readonly" else "200 loopback news ready, posting allowed")
    user = None
    authenticated = False
    while True:
        line = f.readline()
        if not line:
            return
        words = line.decode("utf-8", "replace").strip().split(" ")
        verb = words[0].upper()
        if verb == "QUIT":
            say("205 bye")
            return
        if verb == "CAPABILITIES":
            say("101 capabilities")
            caps = ["VERSION 2", "READER", "POST"]
            if args.auth:
                caps.append("AUTHINFO USER")
            if starttls and not state["tls"]:
                caps.append("STARTTLS")
            for c in caps:
                say(c)
            say(".")
        elif verb == "STARTTLS" and starttls and not state["tls"]:
            say("382 Continue with TLS negotiation")
            state["conn"] = starttls.wrap_socket(state["conn"], server_side=True)
            state["tls"] = True
            f = state["conn"].makefile("rb")
        elif starttls and not state["tls"] and verb in ("AUTHINFO", "POST"):
            say("483 TLS required")
        elif verb == "MODE":
            say("200 posting allowed")
        elif verb == "AUTHINFO" and len(words) >= 3 and words[1].upper() == "USER":
            user = words[2]
            say("381 password please")
        elif verb == "AUTHINFO" and len(words) >= 3 and words[1].upper() == "PASS":
            if args.auth and user == args.auth[0] and words[2] == args.auth[1]:
                authenticated = True
                say("281 welcome")
            else:
                say("481 permission denied")
        elif verb == "POST":
            if args.auth and not authenticated:
                say("480 authentication required")
                continue
            say("340 send the article")
            lines = []
            while True:
                l = f.readline()
                if not l:
                    return
                if l == b".\r\n":
                    break
                if l.startswith(b".."):
                    l = l[1:]
                lines.append(l)
            raw = b"".join(lines)
            if args.mode == "toolarge" or (args.max_size and len(raw) > args.max_size):
                say("441 The article is too large")
                continue
            message = email.message_from_bytes(raw, policy=email.policy.default)
            groups = [g.strip() for g in str(message.get("Newsgroups", "")).split(",")]
            if args.group not in groups:
                say("441 no such group")
                continue
            fields, parts = common.describe(message)
            fields.append(("authenticated", "1" if authenticated else "0"))
            fields.append(("tls", "1" if state["tls"] or args.tls else "0"))
            with lock:
                spool.write(raw, fields, parts)
            say("240 article received")
        else:
            say("500 what?")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("spool")
    ap.add_argument("group")
    ap.add_argument("--auth", nargs=2)
    ap.add_argument("--tls", nargs=2)
    ap.add_argument("--starttls", nargs=2)
    ap.add_argument("--mode", default="accept")
    ap.add_argument("--max-size", type=int, default=0)
    args = ap.parse_args()
    sock = common.listen()
    ctx = common.tls_context(*args.tls) if args.tls else None
    starttls = common.tls_context(*args.starttls) if args.starttls else None
    common.announce(sock.getsockname()[1])
    spool = common.Spool(args.spool)
    lock = threading.Lock()
    held = []
    while True:
        conn, _ = sock.accept()
        if args.mode == "stall":
            held.append(conn)
            continue
        if ctx:
            try:
                conn = ctx.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                continue

        def run(c=conn):
            try:
                serve(c, args, spool, lock, starttls)
            except (OSError, ssl.SSLError):
                pass
            finally:
                c.close()
        threading.Thread(target=run, daemon=True).start()


if __name__ == "__main__":
    main()
