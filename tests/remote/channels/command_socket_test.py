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
import unittest

PROBE = None
# How a client meets a connection the server refused: the end of the stream,
# or, when the close came before the client's line, a reset or a broken pipe.
REFUSED = (EOFError, ConnectionResetError, BrokenPipeError)


def start_probe(path=None, runtime=None, idle_ms=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if runtime:
        env["XDG_RUNTIME_DIR"] = runtime
    args = [PROBE] + ([path] if path else [])
    if idle_ms is not None:
        args += [str(idle_ms)]
    p = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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
            p.stdin.close()
            p.stdout.close()
            p.stderr.close()
        self.tmp.cleanup()

    def serve(self, path=None, idle_ms=None):
        if idle_ms is not None and path is None:
            path = os.path.join(self.runtime, "probe")
        p, first = start_probe(path, self.runtime, idle_ms)
        self.procs.append(p)
        if not first.startswith("listening "):
            p.kill()
            self.fail(first + p.stderr.read().decode())
        return p, first[len("listening "):].strip()

    def pass_idle_time(self, p, ms):
        """Moves the clock the probe's idle time passes on (it stands still
        otherwise): what the test does meanwhile takes no time there."""
        p.stdin.write(b"pass %d\n" % ms)
        p.stdin.flush()
        self.assertEqual(p.stdout.readline(), b"passed\n")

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

    def test_lines_wait_for_a_command_answered_later(self):
        _, path = self.serve()
        c = Client(path)
        # "hold" is answered once another connection releases it: the lines
        # sent meanwhile wait their turn, and others are served.
        c.send(b"hold\nafter\n")
        d = Client(path)
        self.assertEqual(d.ask(b"other"), b"+other")
        self.assertEqual(d.ask(b"release"), b"+release")
        self.assertEqual(c.line(), b"+hold")
        self.assertEqual(c.line(), b"+after")

    def test_overlong_line_refused_while_a_command_runs(self):
        p, path = self.serve()
        # A command answered later, and one that waits in an event loop.
        for command in (b"hold", b"spin"):
            with self.subTest(command=command):
                c = Client(path)
                c.send(command + b"\n" + b"x" * 5000)
                # Refused at once, not after the command that runs.
                self.assertEqual(c.line(), b"-command line too long")
                with self.assertRaises((EOFError, ConnectionResetError)):
                    c.line()
                self.assertEqual(Client(path).ask(b"release"), b"+release")
                self.assertIsNone(p.poll())

    def test_a_flood_of_lines_is_read_as_they_are_answered(self):
        _, path = self.serve()
        c = Client(path)
        n = 500  # lines of 4,000 bytes: more than the system buffers
        c.send(b"hold\n")
        c.s.setblocking(False)
        sent = 0
        line = b"a" * 4000
        data = (line + b"\n") * n
        try:
            while sent < len(data):
                sent += c.s.send(data[sent:])
        except BlockingIOError:
            pass
        c.s.setblocking(True)
        c.s.settimeout(20)
        self.assertLess(sent, len(data), "the server stops reading while lines wait")
        self.assertEqual(Client(path).ask(b"release"), b"+release")
        c.send(data[sent:])
        self.assertEqual(c.line(), b"+hold")
        for _ in range(n):
            self.assertEqual(c.line(), b"+" + line)

    def test_idle_connections_are_closed(self):
        p, path = self.serve(idle_ms=300)
        idle = [Client(path) for _ in range(16)]
        for k in idle:
            self.assertEqual(k.ask(b"i"), b"+i")
        # Short of the idle time they stay open.
        self.pass_idle_time(p, 299)
        self.assertEqual(idle[0].ask(b"j"), b"+j")
        # The 17th is refused while 16 are open ...
        late = Client(path)
        with self.assertRaises(REFUSED):
            late.ask(b"i")
        # ... until the idle ones are closed.
        self.pass_idle_time(p, 300)
        for k in idle:
            with self.assertRaises(EOFError):
                k.line()
        self.assertEqual(Client(path).ask(b"i"), b"+i")
        # A connection whose command is being answered is not idle.
        c = Client(path)
        c.send(b"hold\n")
        keep = Client(path)
        self.assertEqual(keep.ask(b"x"), b"+x")
        self.pass_idle_time(p, 300)
        with self.assertRaises(EOFError):
            keep.line()  # idle after its answer
        self.assertEqual(Client(path).ask(b"release"), b"+release")
        self.assertEqual(c.line(), b"+hold")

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

    def test_exit_the_window_refuses_is_answered_with_the_reason(self):
        # A close the window refuses (a user's Cancel) answers "-" and the
        # reason; the item and the connection stay, and the next EXIT ends.
        p, path = self.serve()
        c = Client(path)
        self.assertEqual(c.ask(b"keep"), b"+keep")
        self.assertEqual(c.ask(b"EXIT"), b"-the window stays open")
        self.assertEqual(c.ask(b""), b"+keep")
        self.assertIsNone(p.poll())
        self.assertEqual(c.ask(b"EXIT"), b"+EXIT")
        self.assertEqual(p.wait(timeout=20), 0)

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
                except REFUSED:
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
