"""PyVISA against tez-control --serve in front of tez-sim: identification, a
setpoint and its read-back, a refused setpoint and its SYST:ERR?, a value
from TEZC:VAL?, a lock held by one client, and a test run to its verdict."""

import os
import sys
import time

from tezvisa import check, open_source, port_argument

port = port_argument()
test_file = sys.argv[2]
rm, a = open_source(port)
_, b = open_source(port)

idn = a.query("*idn?")
check(idn.startswith("Korvan Zedededuro GmbH,TEZ-1500-PS,"), f"identification {idn!r}")

a.write("SOUR:VOLTAC,230")
check(a.query("SYST:ERR?") == '0,"No error"', "a setpoint within the limits")
readback = a.query("Sour:voltac?")
check(readback.startswith("230.0"), f"read-back {readback!r}")

a.write("SOUR:VOLTAC,300")
error = a.query("SYST:ERR?")
# Refused by the station's gate, in its own wording, naming the file.
check(
    error.startswith(
        "-221,\"Settings conflict;'SOUR:VOLTAC,300' not sent: above the station's "
        "MaxVoltageAC 250 V (station file "
    )
    and "station.ini" in error,
    f"refused setpoint {error!r}",
)
check(a.query("Sour:voltac?").startswith("230.0"), "the refused setpoint did not reach the source")

# The panel's polling brings the measured value into the model.
a.write("OUTP,1")
deadline = time.monotonic() + 15
while True:
    u1 = float(a.query("TEZC:VAL? U1"))
    if 225 < u1 < 235:
        break
    check(time.monotonic() < deadline, f"TEZC:VAL? U1 stays at {u1}")
    time.sleep(0.1)
check(float(a.query("TEZC:AGE? U1")) < 5, "U1 is fresh")

# Held polling: the model's values are no longer the present, queries still go.
a.write("TEZC:POLL OFF")
check(a.query("TEZC:POLL?") == 'OFF,"remote 1"', "the polling is held by the first client")
check(a.query("TEZC:LINK?").startswith("HELD,"), "the link says it is held")
check(a.query("TEZC:VAL? U1") == "9.91E+37", "a held value is no fresh value")
check(a.query("meas:volt?").startswith("2"), "queries go while the polling is held")
a.write("TEZC:POLL ON")
check(a.query("TEZC:POLL?") == 'ON,""', "the polling goes on")

a.write("TEZC:LOCK")
check(b.query("TEZC:LOCK?") == 'HELD,"remote 1"', "the lock is the first client's")
b.write("OUTP,0")
error = b.query("SYST:ERR?")
check(error.startswith('-203,"Command protected;remote 1 holds the lock'), f"locked out {error!r}")
check(b.query("OUTP?") == "1", "the locked-out command did not go")
a.write("TEZC:UNL")

# A recording of the polled cycles, as --record writes it.
recording = os.path.join(os.path.dirname(test_file), "rec.csv")
a.write(f'TEZC:REC:STAR "{recording}"')
check(a.query("SYST:ERR?") == '0,"No error"', "the recording started")
check(a.query("TEZC:REC:STAT?") == f'ON,"{recording}"', "the recording is on")
deadline = time.monotonic() + 15
while not (os.path.exists(recording) and open(recording, "rb").read().count(b"\n") >= 2):
    check(time.monotonic() < deadline, "no measurement row recorded")
    time.sleep(0.2)
a.write("TEZC:REC:STOP")
check(a.query("TEZC:REC:STAT?") == 'OFF,""', "the recording stopped")
check(open(recording, "rb").read().startswith(b"time,elapsed_s,U1_V,"), "the recording's header")

a.write('TEZC:TEST:RUN "no such test.tst"')
error = a.query("SYST:ERR?")
check(error.startswith('-200,"Execution error;Test file "'), f"a missing test {error!r}")
check(a.query("TEZC:TEST:STAT?") == 'IDLE,""', "no run was started")

a.write(f'TEZC:TEST:RUN "{test_file}"')
check(a.query("SYST:ERR?") == '0,"No error"', "the test run started")
check(a.query("TEZC:TEST:STAT?").startswith("RUNNING,"), "the test runs")
b.write("SOUR:VOLTAC,200")
error = b.query("SYST:ERR?")
check(error.startswith('-200,"Execution error;a test run owns the source'), f"during the run {error!r}")
check(b.query("*idn?") == idn, "queries still work during the run")
deadline = time.monotonic() + 60
while True:
    state = a.query("TEZC:TEST:STAT?")
    if not state.startswith("RUNNING,"):
        break
    check(time.monotonic() < deadline, "the run does not end")
    time.sleep(0.2)
verdict, report = state.split(",", 1)
check(verdict == "PASSED", f"verdict {state!r}")
report = report.strip('"')
check(os.path.isfile(report), f"no report at {report!r}")
check(open(report, "rb").read().startswith(b"Test-Report:\r\n"), "the report is a report")
b.write("SOUR:VOLTAC,230")
check(b.query("SYST:ERR?") == '0,"No error"', "commands go again after the run")

# A run cut short: the station's safe state goes, the report says so.
a.write(f'TEZC:TEST:RUN "{test_file}"')
time.sleep(1)
a.write("TEZC:TEST:ABOR")
check(a.query("SYST:ERR?") == '0,"No error"', "the run was aborted")
state = a.query("TEZC:TEST:STAT?")
check(state.startswith("ABORTED,"), f"after the abort {state!r}")
check(b.query("OUTP?") == "0", "the safe state switched the output off")

a.close()
b.close()
rm.close()
print("ok")
