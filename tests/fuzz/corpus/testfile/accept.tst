Test-File:
Reporter:;CI
Unit:;TEZ-1500
Serial #:;0000000042

 1;00.00.00.000;SOUR:VOLTAC,230;0;0;0;;;Set 230 V;0
 2;00.00.00.500;OUTP,1;0;0;0;;;Output on;0
 3;00.00.00.500;MEAS:VOLT?;0;0;0;225;235;Output voltage;1
 4;00.00.00.500;SOUR:FREQ?;0;0;0;49.9;50.1;Frequency;1
 5;00.00.00.000;EXTVAC;0;0;0;;;Meter to AC;0
 6;00.00.00.500;@COM03 READ?;0;0;0;225;235;Meter reading;1
 7;00.00.00.000;END;0;0;0;;;;1
