#!/usr/bin/env python3
"""The network the tests run in: scripts/test runs every test program through
scripts/loopback-netns, in a network namespace of its own in which only loopback is up. There a
datagram to an address outside 127.0.0.0/8 cannot be sent (no route leads off the machine), while
one to loopback arrives.

Outside that namespace (VP_NETNS unset: the tests run without scripts/test, or where no namespace
can be made) the test skips and sends nothing: there the datagrams would leave the machine.
"""

import errno
import os
import socket
import sys
import unittest

# Addresses off the machine: one of the documentation's own (TEST-NET-1), another network's, and
# the broadcast address of every network.
OFF_THE_MACHINE = ["192.0.2.1", "10.0.0.7", "255.255.255.255"]
# What ctest takes for a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


class LoopbackNetnsTest(unittest.TestCase):
    def test_only_loopback_is_up(self):
        self.assertEqual([name for _, name in socket.if_nameindex()], ["lo"])

    def test_nothing_can_be_sent_off_the_machine(self):
        for address in OFF_THE_MACHINE:
            with self.subTest(address=address), \
                    socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
                # Connecting a datagram socket looks the route up and sends nothing: should a
                # route exist after all, the test fails here without a datagram going out.
                with self.assertRaises(OSError) as connecting:
                    sender.connect((address, 9))
                self.assertEqual(connecting.exception.errno, errno.ENETUNREACH)
                with self.assertRaises(OSError) as sending:
                    sender.sendto(b"vorpane", (address, 9))
                self.assertEqual(sending.exception.errno, errno.ENETUNREACH)

    def test_loopback_carries_datagrams(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as receiver, \
                socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
            receiver.bind(("127.0.0.1", 0))
            receiver.settimeout(60)
            sender.sendto(b"vorpane", receiver.getsockname())
            self.assertEqual(receiver.recvfrom(16)[0], b"vorpane")


if __name__ == "__main__":
    if os.environ.get("VP_NETNS") != "loopback":
        print("LoopbackNetnsTest: not in the tests' network namespace (VP_NETNS is not "
              "'loopback'); nothing is sent", file=sys.stderr)
        sys.exit(SKIPPED)
    unittest.main()
