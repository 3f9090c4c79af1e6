"""Watches every process's arguments and environment for a secret.

    watch_processes.py SECRET_FILE STOP_FILE REPORT [NAME]

Polls /proc/*/cmdline and /proc/*/environ until STOP_FILE exists (at most an
hour), then writes REPORT: one line "seen N NAME" (how many processes whose
command line holds NAME it saw, so that a blind watch shows), then one line
per process in which the secret (the first line of SECRET_FILE) appeared.
The secret is read from its file, never taken as an argument.
"""
import os
import sys
import time


def main():
    secret_file, stop_file, report = sys.argv[1:4]
    name = (sys.argv[4] if len(sys.argv) > 4 else "osslsigncode").encode()
    with open(secret_file, "rb") as f:
        secret = f.readline().rstrip(b"\r\n")
    me = str(os.getpid())
    seen, hits = set(), {}
    deadline = time.monotonic() + 3600
    while not os.path.exists(stop_file) and time.monotonic() < deadline:
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or pid == me:
                continue
            for part in ("cmdline", "environ"):
                try:
                    with open(f"/proc/{pid}/{part}", "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if part == "cmdline" and name in data:
                    seen.add(pid)
                if secret in data:
                    hits[(pid, part)] = data.replace(b"\0", b" ")[:200].replace(secret, b"<SECRET>")
        time.sleep(0.005)
    with open(report, "w") as f:
        f.write(f"seen {len(seen)} {name.decode()}\n")
        for (pid, part), text in sorted(hits.items()):
            f.write(f"process {pid} {part}: {text.decode(errors='replace')}\n")


if __name__ == "__main__":
    main()
