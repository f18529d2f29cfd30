// Constants of the NI-488.2 GPIB interface, declared here from the published
// interface so the program needs no vendor header.
#pragma once

#include <cstdint>

// Status word bits (ibsta).
constexpr std::int32_t ERR = 0x8000;  // error detected
constexpr std::int32_t TIMO = 0x4000; // time-out
constexpr std::int32_t EEND = 0x2000; // EOI or EOS detected (reported as END)
constexpr std::int32_t SRQI = 0x1000; // SRQ detected by the controller
constexpr std::int32_t RQS = 0x0800;  // device requesting service
constexpr std::int32_t SPOLL = 0x0400;
constexpr std::int32_t EVENT = 0x0200;
constexpr std::int32_t CMPL = 0x0100; // I/O completed
constexpr std::int32_t LOK = 0x0080;  // local lockout
constexpr std::int32_t REM = 0x0040;  // remote state
constexpr std::int32_t CIC = 0x0020;  // controller in charge
constexpr std::int32_t ATN = 0x0010;  // attention asserted
constexpr std::int32_t TACS = 0x0008; // talker
constexpr std::int32_t LACS = 0x0004; // listener
constexpr std::int32_t DTAS = 0x0002; // device trigger state
constexpr std::int32_t DCAS = 0x0001; // device clear state

// Error codes (iberr).
constexpr std::int32_t EDVR = 0;   // system error
constexpr std::int32_t ECIC = 1;   // not controller in charge
constexpr std::int32_t ENOL = 2;   // no listener
constexpr std::int32_t EADR = 3;   // addressing error
constexpr std::int32_t EARG = 4;   // invalid argument
constexpr std::int32_t ESAC = 5;   // not system controller
constexpr std::int32_t EABO = 6;   // I/O aborted (time-out)
constexpr std::int32_t ENEB = 7;   // no GPIB board
constexpr std::int32_t EDMA = 8;   // DMA error
constexpr std::int32_t EOIP = 10;  // asynchronous I/O in progress
constexpr std::int32_t ECAP = 11;  // no capability
constexpr std::int32_t EFSO = 12;  // file system error
constexpr std::int32_t EBUS = 14;  // bus command error
constexpr std::int32_t ESTB = 15;  // serial poll status byte lost
constexpr std::int32_t ESRQ = 16;  // SRQ stuck on
constexpr std::int32_t ETAB = 20;  // table overflow
constexpr std::int32_t ELCK = 21;  // interface locked
constexpr std::int32_t ECFG = 252; // board type does not match the configuration

// Time-out codes (ibtmo, ibdev).
constexpr std::int32_t TNONE = 0;
constexpr std::int32_t t10us = 1;
constexpr std::int32_t t30us = 2;
constexpr std::int32_t t100us = 3;
constexpr std::int32_t t300us = 4;
constexpr std::int32_t t1ms = 5;
constexpr std::int32_t t3ms = 6;
constexpr std::int32_t t10ms = 7;
constexpr std::int32_t t30ms = 8;
constexpr std::int32_t t100ms = 9;
constexpr std::int32_t t300ms = 10;
constexpr std::int32_t t1s = 11;
constexpr std::int32_t t3s = 12;
constexpr std::int32_t t10s = 13;
constexpr std::int32_t t30s = 14;
constexpr std::int32_t t100s = 15;
constexpr std::int32_t t300s = 16;
constexpr std::int32_t t1000s = 17;

// End-of-string mode bits (ibeos) and end modes for Send/Receive.
constexpr std::int32_t REOS = 0x0400; // terminate reads on the EOS byte
constexpr std::int32_t XEOS = 0x0800; // assert EOI with the EOS byte
constexpr std::int32_t BIN = 0x1000;  // compare all eight bits of the EOS byte
constexpr std::int32_t nulLend = 0x00;
constexpr std::int32_t nLend = 0x01;
constexpr std::int32_t daBend = 0x02;
constexpr std::int32_t stoPend = 0x0100;

// Bus command bytes.
constexpr std::int32_t GTL = 0x01;
constexpr std::int32_t SDC = 0x04;
constexpr std::int32_t PPC = 0x05;
constexpr std::int32_t GET = 0x08;
constexpr std::int32_t TCT = 0x09;
constexpr std::int32_t LLO = 0x11;
constexpr std::int32_t DCL = 0x14;
constexpr std::int32_t PPU = 0x15;
constexpr std::int32_t SPE = 0x18;
constexpr std::int32_t SPD = 0x19;
constexpr std::int32_t UNL = 0x3F;
constexpr std::int32_t UNT = 0x5F;
constexpr std::int32_t PPE = 0x60;
constexpr std::int32_t PPD = 0x70;

// Bus line bits (iblines).
constexpr std::int32_t validDAV = 0x0001;
constexpr std::int32_t validNDAC = 0x0002;
constexpr std::int32_t validNRFD = 0x0004;
constexpr std::int32_t validIFC = 0x0008;
constexpr std::int32_t validREN = 0x0010;
constexpr std::int32_t validSRQ = 0x0020;
constexpr std::int32_t validATN = 0x0040;
constexpr std::int32_t validEOI = 0x0080;
constexpr std::int32_t busDAV = 0x0100;
constexpr std::int32_t busNDAC = 0x0200;
constexpr std::int32_t busNRFD = 0x0400;
constexpr std::int32_t busIFC = 0x0800;
constexpr std::int32_t busREN = 0x1000;
constexpr std::int32_t busSRQ = 0x2000;
constexpr std::int32_t busATN = 0x4000;
constexpr std::int32_t busEOI = 0x8000;

// Option codes of ibconfig and ibask.
constexpr std::int32_t ibcPAD = 0x0001;
constexpr std::int32_t ibcSAD = 0x0002;
constexpr std::int32_t ibcTMO = 0x0003;
constexpr std::int32_t ibcEOT = 0x0004;
constexpr std::int32_t ibcPPC = 0x0005;
constexpr std::int32_t ibcREADDR = 0x0006;
constexpr std::int32_t ibcAUTOPOLL = 0x0007;
constexpr std::int32_t ibcCICPROT = 0x0008;
constexpr std::int32_t ibcIRQ = 0x0009;
constexpr std::int32_t ibcSC = 0x000A;
constexpr std::int32_t ibcSRE = 0x000B;
constexpr std::int32_t ibcEOSrd = 0x000C;
constexpr std::int32_t ibcEOSwrt = 0x000D;
constexpr std::int32_t ibcEOScmp = 0x000E;
constexpr std::int32_t ibcEOSchar = 0x000F;
constexpr std::int32_t ibcPP2 = 0x0010;
constexpr std::int32_t ibcTIMING = 0x0011;
constexpr std::int32_t ibcDMA = 0x0012;
constexpr std::int32_t ibcReadAdjust = 0x0013;
constexpr std::int32_t ibcWriteAdjust = 0x0014;
constexpr std::int32_t ibcSendLLO = 0x0017;
constexpr std::int32_t ibcSPollTime = 0x0018;
constexpr std::int32_t ibcPPollTime = 0x0019;
constexpr std::int32_t ibcEndBitIsNormal = 0x001A;
constexpr std::int32_t ibcUnAddr = 0x001B;
constexpr std::int32_t ibcHSCableLength = 0x001F;
constexpr std::int32_t ibcIst = 0x0020;
constexpr std::int32_t ibcRsv = 0x0021;
constexpr std::int32_t ibcLON = 0x0022;
