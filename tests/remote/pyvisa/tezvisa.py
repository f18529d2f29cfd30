"""What every PyVISA test script shares: the program's SCPI socket opened
the way a user opens it, with pyvisa-py, and a check that says what failed."""

import sys

import pyvisa


def open_source(port, timeout_ms=5000):
    """The source behind the program's SCPI socket on 127.0.0.1:PORT."""
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(
        f"TCPIP0::127.0.0.1::{port}::SOCKET",
        read_termination="\n",
        write_termination="\n",
        timeout=timeout_ms,
    )
    return rm, inst


def check(condition, what):
    if not condition:
        print(f"FAIL: {what}", flush=True)
        sys.exit(1)


def port_argument():
    if len(sys.argv) < 2:
        print("usage: SCRIPT PORT [ARGS...]", file=sys.stderr)
        sys.exit(2)
    return int(sys.argv[1])
