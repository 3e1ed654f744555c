#pragma once

#include <chrono>
#include <memory>
#include <string>

class ProgramRun;

/// A Mosquitto broker of the test's own on 127.0.0.1: its configuration,
/// persistence and password file in a temporary folder, its port free when
/// chosen. It can be stopped and started again on the same port, keeping
/// what it persisted (retained messages, the subscribers' sessions).
class TestBroker {
public:
    struct Options {
        std::string user;     ///< not empty: only this user with `password` may connect
        std::string password;
        /// Also listen with TLS on tlsPort(), with a certificate for 127.0.0.1
        /// signed by a CA of the test's own (caFile()).
        bool tls = false;
    };

    TestBroker();
    explicit TestBroker(Options options);
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    /// Starts the broker and waits until it accepts connections.
    bool start(std::string* error = nullptr);
    /// SIGTERM, and waits for it to end (it saves its database first).
    void stop();
    bool running() const { return m_broker != nullptr; }
    /// SIGSTOP: connections stay open but nothing is read or acknowledged,
    /// as a broker that has fallen behind; resume() lets it go on.
    void pause();
    void resume();

    /// Chosen when the broker is made, so a test can start a client before the broker.
    int port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int tlsPort() const { return m_tlsPort; }
    std::string caFile() const { return m_dir + "/ca.crt"; }
    const std::string& folder() const { return m_dir; }
    /// What the broker wrote to its log so far.
    std::string log() const;

private:
    bool startOnce(std::string* error);

    Options m_options;
    bool m_failedToListen = false;
    std::string m_dir;
    int m_port = 0;
    int m_tlsPort = 0;
    std::unique_ptr<ProgramRun> m_broker;
};

/// Makes a CA (`dir`/NAME.crt, .key) that signs nothing, or, with `signer`
/// set, a certificate for 127.0.0.1 signed by that CA. False when openssl fails.
bool makeCertificate(const std::string& dir, const std::string& name, const std::string& signer = {});

/// A new empty folder under the test's temporary directory; removed with its files by ~TempFolder.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
