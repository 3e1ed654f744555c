#!/usr/bin/python3
# A pymodbus client for the fair comparison: reads the 35 holding registers
# of one meter back to back (or every --interval seconds) until it is stopped.
# It is timed from outside, by the simulator's request stamps and /proc.
# DEVICE is a serial device, tcp://HOST:PORT (Modbus TCP) or
# rtu+tcp://HOST:PORT (RTU frames on a TCP stream).
#   pymodbus_reads.py DEVICE [--address A] [--interval S]
import argparse
import signal
import sys
import time

from pymodbus.client import ModbusSerialClient, ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer


def make_client(device):
    scheme, _, rest = device.partition("://")
    if not rest:
        return ModbusSerialClient(port=device, baudrate=9600, parity="N", stopbits=1, bytesize=8, timeout=1)
    host, _, port = rest.rpartition(":")
    if scheme == "tcp":
        return ModbusTcpClient(host, port=int(port), timeout=1)
    if scheme == "rtu+tcp":
        return ModbusTcpClient(host, port=int(port), framer=ModbusRtuFramer, timeout=1)
    raise SystemExit("pymodbus_reads: no such transport " + scheme)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("--address", type=int, default=1)
    parser.add_argument("--interval", type=float, default=0.0)
    args = parser.parse_args()

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    client = make_client(args.device)
    if not client.connect():
        print("pymodbus_reads: cannot open " + args.device, file=sys.stderr)
        return 1
    failed = 0
    next_read = time.monotonic()
    while not stop:
        reply = client.read_holding_registers(0, 35, slave=args.address)
        if reply.isError():
            failed += 1
        if args.interval > 0:
            next_read += args.interval
            time.sleep(max(0.0, next_read - time.monotonic()))
    client.close()
    print("pymodbus_reads: %d failed" % failed, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
