# A loopback SMTP server for the mail tests: it keeps every accepted mail as a JSON file (its
# envelope and its bytes as received) in the folder given, and can refuse on request.
#   smtp_server.py <folder> <port> [ok|rcpt550|data554|silent]
import asyncio
import email
import json
import os
import sys
import time

folder, port, mode = sys.argv[1], int(sys.argv[2]), (sys.argv[3] if len(sys.argv) > 3 else "ok")


async def silent():
    # Accepts connections and never says a word.
    server = await asyncio.start_server(lambda r, w: None, "127.0.0.1", port)
    open(os.path.join(folder, "ready"), "w").close()
    async with server:
        await server.serve_forever()


if mode == "silent":
    asyncio.run(silent())
    sys.exit(0)

from aiosmtpd.controller import Controller  # noqa: E402


class Keeper:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if mode == "rcpt550":
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if mode == "data554":
            return "554 5.6.0 Message refused"
        Keeper.count += 1
        message = email.message_from_bytes(envelope.original_content)
        with open(os.path.join(folder, "mail%d.json" % Keeper.count), "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "headers": [[k, str(v)] for k, v in message.items()],
                       "multipart": message.is_multipart(),
                       "body": message.get_payload(decode=True).decode("utf-8")}, out)
        return "250 Message accepted"


controller = Controller(Keeper(), hostname="127.0.0.1", port=port)
controller.start()
open(os.path.join(folder, "ready"), "w").close()
while True:
    time.sleep(3600)
