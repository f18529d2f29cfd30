"""PyVISA against the server on the test's fake backend: the socket's
framing, the error queue and the lock as a real VISA client sees them."""

from tezvisa import check, open_source, port_argument

port = port_argument()
rm, a = open_source(port)
_, b = open_source(port)

idn = a.query("*idn?")
check(idn == "TEZ,TEZ-4000-PS,1234,3.06", f"identification {idn!r}")
check(a.query("SYST:ERR?") == '0,"No error"', "empty error queue")

a.write("SOUR:VOLTAC,300")
error = a.query("SYST:ERR?")
check(error.startswith('-221,"Settings conflict;SOUR:VOLTAC,300 refused'), f"refusal {error!r}")

check(float(a.query("TEZC:VAL? U1")) == 230.5, "TEZC:VAL? U1")

a.write("TEZC:LOCK")
check(b.query("TEZC:LOCK?") == 'HELD,"remote 1"', "lock held by the first client")
b.write("OUTP,1")
error = b.query("SYST:ERR?")
check(error.startswith("-203,"), f"command under another's lock {error!r}")
a.close()
check(b.query("TEZC:LOCK?") == 'FREE,""', "lock free once its holder left")
b.close()
rm.close()
print("ok")
