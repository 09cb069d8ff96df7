#!/usr/bin/python3
"""FTP server of the simulated box: pyftpdlib on the box's tree, with fault switches.

Fault files in --faults, read at every use so a test can switch them while the box runs:
  ftp-login   every login is refused
  ftp-drop    the connection drops once a transfer has moved the number of bytes in the
              file (65536 when empty)
  ftp-pasv-address
              PASV replies name the address in the file instead of the box's, as a box
              behind a badly set-up router does; a client must connect to the control
              connection's address all the same
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password-file", required=True)
    ap.add_argument("--no-password", default="0")
    ap.add_argument("--faults", required=True)
    ap.add_argument("--log", required=True)
    a = ap.parse_args()

    with open(a.password_file) as f:
        password = f.read()
    # The fault switches lie outside the box's tree: reached through a folder opened now.
    faults = os.open(a.faults, os.O_RDONLY | os.O_DIRECTORY)
    nopass = a.no_password == "1"

    def fault(name):
        try:
            fd = os.open(name, os.O_RDONLY, dir_fd=faults)
        except FileNotFoundError:
            return None
        except OSError:
            return ""
        with os.fdopen(fd) as f:
            return f.read().strip()

    class BoxAuthorizer(DummyAuthorizer):
        def validate_authentication(self, username, given, handler):
            if fault("ftp-login") is not None:
                raise AuthenticationFailed("Login incorrect.")
            if username != a.user or (not nopass and given != password):
                raise AuthenticationFailed("Login incorrect.")

    class BoxDTPHandler(DTPHandler):
        def _drop_limit(self):
            v = fault("ftp-drop")
            if v is None:
                return None
            try:
                return int(v) if v else 65536
            except ValueError:
                return 65536

        def _maybe_drop(self, moved):
            limit = self._drop_limit()
            if limit is not None and moved >= limit:
                logging.info("fault: dropping the connection after %d bytes", moved)
                cmd = self.cmd_channel
                self.close()
                cmd.close()
                return True
            return False

        def send(self, data):
            result = DTPHandler.send(self, data)
            self._maybe_drop(self.tot_bytes_sent)
            return result

        def recv(self, buffer_size):
            chunk = DTPHandler.recv(self, buffer_size)
            if self._maybe_drop(self.tot_bytes_received + len(chunk)):
                return b""
            return chunk

        def close(self):
            # A file that does not fit (the last buffered bytes fail as the file closes) is
            # answered with an error as the box's server does, not left without a reply.
            f = self.file_obj
            if not self._closed and f is not None and not f.closed:
                try:
                    f.close()
                except OSError as err:
                    self.transfer_finished = False
                    self._resp = ("451 %s; transfer aborted." % os.strerror(err.errno),
                                  logging.warning)
            DTPHandler.close(self)

    # The server sees the box's tree as "/", as the box's own server does: links in the tree
    # that name box paths ("/tmp/x") lead where they lead on the box.
    auth = BoxAuthorizer()
    auth.add_user(a.user, password, "/", perm="elradfmwMT")

    class BoxHandler(FTPHandler):
        def ftp_PASV(self, line):
            self.masquerade_address = fault("ftp-pasv-address") or None
            return FTPHandler.ftp_PASV(self, line)

    BoxHandler.authorizer = auth
    BoxHandler.dtp_handler = BoxDTPHandler
    BoxHandler.banner = "box FTP server ready."
    BoxHandler.passive_ports = range(50000, 60000)
    BoxHandler.permit_foreign_addresses = False
    BoxHandler.use_sendfile = False  # the drop fault counts bytes in send()
    BoxHandler.timeout = 600
    BoxHandler.auth_failed_timeout = 0.3

    logging.basicConfig(filename=a.log, level=logging.DEBUG,
                        format="%(asctime)s %(message)s")
    server = FTPServer((a.addr, a.port), BoxHandler)
    server.max_cons = 64
    # Everything the server loads lazily is loaded before the host's files are out of reach.
    import encodings.idna  # noqa: F401
    import grp  # noqa: F401
    import pwd  # noqa: F401
    os.chroot(a.root)
    os.chdir("/")
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
