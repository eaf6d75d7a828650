"""A loopback FTP server for the delivery tests (pyftpdlib).

  ftp_server.py ROOT USER PASS [--tls CERT KEY] [--mode accept|stall]

Prints "PORT n" once it listens; uploads land under ROOT as sent. With
--tls the control and data connections must be protected (explicit TLS,
AUTH TLS and PROT P)."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    common.missing("pyftpdlib")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("user")
    ap.add_argument("password")
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--mode", default="accept")
    args = ap.parse_args()
    sock = common.listen()
    port = sock.getsockname()[1]
    if args.mode == "stall":
        common.announce(port)
        held = []
        while True:
            held.append(sock.accept()[0])

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FTPHandler
    if args.tls:
        try:
            from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        except ImportError:
            common.missing("OpenSSL (python3-openssl)")

        class DTPHandler(TLS_DTPHandler):
            # libcurl starts the data connection's TLS handshake before it
            # sends STOR; pyftpdlib 1.5 takes that early traffic for a
            # disconnect unless the handshake counts as expected input.
            def readable(self):
                return self._ssl_accepting or super().readable()

        handler = TLS_FTPHandler
        handler.dtp_handler = DTPHandler
        handler.certfile = args.tls[0]
        handler.keyfile = args.tls[1]
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    import logging
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(sock, handler)
    common.announce(port)
    server.serve_forever()


if __name__ == "__main__":
    main()
