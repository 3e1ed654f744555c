#!/usr/bin/python3
# A Modbus TCP gateway from outside this project: pymodbus's server, holding
# the registers the test gives for each unit. Loopback only.
# Usage: pymodbus_gateway.py PORT UNIT=V0,V1,... [UNIT=...]
# PORT 0 picks a free one; the port is printed as "port N" before serving.
import socket
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

port = int(sys.argv[1])
if port == 0:
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
slaves = {}
for spec in sys.argv[2:]:
    unit, values = spec.split("=")
    registers = [int(v) for v in values.split(",")]
    # pymodbus's blocks count from 1 unless zero_mode: register 0 is entry 0 here.
    slaves[int(unit)] = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
print("port %d" % port, flush=True)
# A restarted gateway takes its port again while the last one's connections linger.
StartTcpServer(context=ModbusServerContext(slaves=slaves, single=False), address=("127.0.0.1", port),
               allow_reuse_address=True)
