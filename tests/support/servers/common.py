"""Shared by the loopback test servers: the listening socket on a free
loopback port, the announcement of that port, the TLS context, and the
spool writer whose files the C++ tests read."""
import os
import socket
import ssl
import sys
import urllib.parse


def listen():
    """A socket bound to a free port of 127.0.0.1."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    return sock


def announce(port):
    """Tells the test which port to use: the first line on standard output."""
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def missing(module):
    """The package is not installed: exit status 77 tells the test to skip."""
    sys.stdout.write("MISSING %s\n" % module)
    sys.stdout.flush()
    sys.exit(77)


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def quote(value):
    if isinstance(value, bytes):
        return urllib.parse.quote_from_bytes(value, safe="")
    return urllib.parse.quote(str(value), safe="")


class Spool:
    """Item n of the spool: n.meta (lines "key value", the value
    percent-encoded), n.raw (the bytes as received) and n.part-k (the
    decoded attachments)."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def write(self, raw, fields, parts):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".raw", "wb") as f:
            f.write(raw)
        for k, data in enumerate(parts):
            with open("%s.part-%d" % (base, k), "wb") as f:
                f.write(data)
        with open(base + ".meta.tmp", "w") as f:
            for key, value in fields:
                f.write("%s %s\n" % (key, quote(value)))
        os.rename(base + ".meta.tmp", base + ".meta")


def describe(message):
    """The fields and decoded attachments of a parsed MIME message."""
    fields = []
    for name in ("From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "Reply-To",
                 "Newsgroups", "Path"):
        value = message.get(name)
        if value is not None:
            fields.append((name.lower(), str(value)))
    parts = []
    body = None
    for part in message.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            fields.append(("attachment", part.get_filename() or ""))
            fields.append(("attachment-type", part.get_content_type()))
            parts.append(part.get_payload(decode=True) or b"")
        elif body is None and part.get_content_type() == "text/plain":
            body = part.get_content()
    if body is not None:
        fields.append(("body", body))
    return fields, parts
