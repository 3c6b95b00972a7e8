#pragma once

// For tests: lengthens the library's waits for a peer's reply, so that a
// simulated peer kept from the processor still answers in time. A test that
// is not about these waits sets a factor; nothing else does, and a console
// keeps the waits as they are. Connection waits are not lengthened.
class WaitScale
{
public:
    WaitScale() = delete;

    // A wait for the data server's reply (the heartbeat's own included).
    static int server(int ms);
    // A wait for a device's reply on its configuration port.
    static int device(int ms);

    // Each clamped to 1..100; 1 restores the waits.
    static void setServer(int factor);
    static void setDevice(int factor);
};
