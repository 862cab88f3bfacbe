#!/usr/bin/env python3
"""The command server as a client sees it: a socket of the user's in the
runtime folder, one line in and one line out, Latin-1 bytes, the item, EXIT.

Usage: command_socket_test.py <command_socket_probe>
"""
import os
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = None


def start_probe(path=None, runtime=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if runtime:
        env["XDG_RUNTIME_DIR"] = runtime
    args = [PROBE] + ([path] if path else [])
    p = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = p.stdout.readline().decode()
    return p, first


class Client:
    def __init__(self, path):
        self.s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.s.settimeout(20)
        self.s.connect(path)
        self.buf = b""

    def send(self, data):
        self.s.sendall(data)

    def line(self):
        while b"\n" not in self.buf:
            chunk = self.s.recv(4096)
            if not chunk:
                raise EOFError(self.buf)
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line

    def ask(self, data):
        self.send(data + b"\n")
        return self.line()

    def close(self):
        self.s.close()

    def __del__(self):
        self.s.close()


class CommandSocketTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.runtime = os.path.join(self.tmp.name, "run")
        os.mkdir(self.runtime, 0o700)
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.wait()
            p.stdout.close()
            p.stderr.close()
        self.tmp.cleanup()

    def serve(self, path=None):
        p, first = start_probe(path, self.runtime)
        self.procs.append(p)
        if not first.startswith("listening "):
            p.kill()
            self.fail(first + p.stderr.read().decode())
        return p, first[len("listening "):].strip()

    def test_socket_in_runtime_folder_user_only(self):
        _, path = self.serve()
        self.assertEqual(path, os.path.join(self.runtime, "probe"))
        st = os.lstat(path)
        self.assertTrue(stat.S_ISSOCK(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)
        self.assertEqual(st.st_uid, os.getuid())
        self.assertEqual(os.listdir(self.runtime), ["probe"], "nothing else is left beside it")

    def test_one_line_in_one_line_out(self):
        _, path = self.serve()
        c = Client(path)
        cases = [
            (b"", b"+Hallo client"),           # the item before any command
            (b"HiVode", b"+"),                 # the connect mark carries no end mark
            (b"i", b"+i"),                     # the end mark is dropped
            (b"abc\r", b"+abc"),               # CR LF ends a line too
            (b"Gr\xfc\xdfe \xd6", b"+Gr\xfc\xdfe \xd6"),  # Latin-1 bytes travel as they are
            (b"fail now", b"-command failed: now"),
            (b"", b"+Gr\xfc\xdfe \xd6"),       # a failed command leaves the item
            (b"exits", b"+exits"),             # only EXIT itself closes
        ]
        for request, reply in cases:
            with self.subTest(request=request):
                self.assertEqual(c.ask(request), reply)
        # Two lines in one write: two replies, in order.
        c.send(b"one\ntwo\n")
        self.assertEqual(c.line(), b"+one")
        self.assertEqual(c.line(), b"+two")
        # The item is the program's, not the connection's.
        d = Client(path)
        self.assertEqual(d.ask(b""), b"+two")
        c.close()
        d.close()

    def test_overlong_line_refused(self):
        p, path = self.serve()
        c = Client(path)
        c.send(b"x" * 5000)
        self.assertEqual(c.line(), b"-command line too long")
        with self.assertRaises(EOFError):
            c.line()
        # The server goes on serving others.
        self.assertEqual(Client(path).ask(b""), b"+Hallo client")
        self.assertIsNone(p.poll())

    def test_exit_answers_then_closes_the_window(self):
        p, path = self.serve()
        c = Client(path)
        self.assertEqual(c.ask(b"exit"), b"+exit")
        self.assertEqual(p.wait(timeout=20), 0)
        self.assertFalse(os.path.exists(path), "the socket goes with the program")

    def test_failed_exit_keeps_the_window(self):
        p, path = self.serve()
        c = Client(path)
        self.assertEqual(c.ask(b"failEXIT")[:1], b"-")
        self.assertEqual(c.ask(b""), b"+Hallo client")
        self.assertIsNone(p.poll())

    def test_socket_of_a_running_program_is_left_alone(self):
        _, path = self.serve()
        second, first = start_probe(path, self.runtime)
        self.procs.append(second)
        self.assertEqual(second.wait(timeout=20), 2)
        self.assertIn(b"another program", second.stderr.read())
        self.assertEqual(Client(path).ask(b""), b"+Hallo client")

    def test_stale_socket_replaced_other_files_kept(self):
        stale = os.path.join(self.runtime, "stale")
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(stale)
        s.close()  # the file stays, nobody listens
        _, path = self.serve(stale)
        self.assertEqual(Client(path).ask(b""), b"+Hallo client")

        plain = os.path.join(self.runtime, "plain")
        with open(plain, "w") as f:
            f.write("keep")
        p, _ = start_probe(plain, self.runtime)
        self.procs.append(p)
        self.assertEqual(p.wait(timeout=20), 2)
        with open(plain) as f:
            self.assertEqual(f.read(), "keep")

    @unittest.skipUnless(os.getuid() == 0, "needs root to connect as another user")
    def test_other_user_refused(self):
        _, path = self.serve()
        # Even past the file's mode, the server checks who connects.
        os.chmod(self.tmp.name, 0o755)
        os.chmod(self.runtime, 0o755)
        os.chmod(path, 0o666)
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            try:
                os.setgid(65534)
                os.setuid(65534)
                c = Client(path)
                try:
                    c.send(b"i\n")
                    got = c.line()
                except (EOFError, ConnectionResetError, BrokenPipeError):
                    got = b"refused"
                os.write(w, got)
            except Exception as e:  # noqa: BLE001 - reported to the parent
                os.write(w, ("error " + repr(e)).encode())
            os._exit(0)
        os.close(w)
        got = b""
        while True:
            chunk = os.read(r, 100)
            if not chunk:
                break
            got += chunk
        os.waitpid(pid, 0)
        self.assertEqual(got, b"refused")
        self.assertEqual(Client(path).ask(b""), b"+Hallo client", "nothing ran for the other user")


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main()
