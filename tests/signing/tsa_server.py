"""A throwaway RFC 3161 time-stamp server on 127.0.0.1 for the signing tests.

    tsa_server.py PORT_FILE TSA_CONFIG [--stop-after SECONDS] [--max-requests N]

Answers each POST of a time-stamp query with `openssl ts -reply` under the
[tsa] section of TSA_CONFIG (which names the signer, its key and its chain).
A server that answers wrongly is the same one at another path: a POST to
/http-error gets "503 Service Unavailable", one to /garbage a 200 answer
whose body is no time-stamp reply.
Listens on a free port of 127.0.0.1 and writes that port to PORT_FILE once it
listens. Stops by itself: after SECONDS (default 600) or N requests (default
200), whichever comes first.
"""
import argparse
import http.server
import os
import subprocess
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("config")
    parser.add_argument("--stop-after", type=float, default=600)
    parser.add_argument("--max-requests", type=int, default=200)
    args = parser.parse_args()
    served = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            served[0] += 1
            if self.path == "/http-error":
                self.send_error(503)
            elif self.path == "/garbage":
                self.answer(b"<html><body>No time stamps here</body></html>\n")
            else:
                self.time_stamp(query)
            if served[0] >= args.max_requests:
                threading.Thread(target=self.server.shutdown).start()

        def answer(self, body):
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def time_stamp(self, query):
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", args.config, "-queryfile", "/dev/stdin",
                                    "-out", "/dev/stdout"], input=query, capture_output=True)
            if reply.returncode != 0 or not reply.stdout:
                sys.stderr.write(reply.stderr.decode(errors="replace"))
                self.send_error(500)
            else:
                self.answer(reply.stdout)

        def log_message(self, *_):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    timer = threading.Timer(args.stop_after, server.shutdown)
    timer.daemon = True
    timer.start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
