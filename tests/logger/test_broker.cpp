/*
 * Runs a real mosquitto broker on loopback ports for tests, with its configuration, passwords,
 * certificates, stored messages and log in one temporary folder. start() repeats startOnce() while
 * a port turns out to be taken; startOnce() writes the files if there are none yet, starts the
 * program through ProgramRun and waits until it accepts connections. The folder outlives stop(),
 * so a later start() brings the broker back on the same ports with the same files. Temporary
 * folders and certificates can also be made without a broker.
 */
#include "test_broker.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/free_port.h"
#include "program_run.h"

namespace {

// Opens a new socket for each try and closes it again; nothing is sent, so only a listening port
// is proved, not an answering broker.
bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

std::string currentUser()
{
    // A user id without an entry gives a null pointer; the empty name then makes the caller leave
    // out the "user" line.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

} // namespace

TempFolder::TempFolder()
{
    std::string pattern = testing::TempDir() + "meter-log-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern.data()))
        m_path = dir;
}

TempFolder::~TempFolder()
{
    if (!m_path.empty()) {
        // Given an error code, remove_all() reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

// Writes name.key and name.crt into `dir`. Without a signer the certificate signs itself;
// otherwise the signer's .crt and .key must already be in the same folder.
bool makeCertificate(const std::string& dir, const std::string& name, const std::string& signer)
{
    const auto openssl = [](std::vector<std::string> args) {
        ProgramRun run("/usr/bin/openssl", args);
        return run.waitForExit(std::chrono::seconds(60)) == 0;
    };
    const std::string base = dir + '/' + name;
    // Used for both kinds of certificate. -nodes leaves the key without a passphrase, so no
    // program has to ask for one.
    const std::vector<std::string> key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                       "-keyout", base + ".key"};
    if (signer.empty()) {
        std::vector<std::string> args{"req", "-x509", "-days", "2", "-subj", "/CN=" + name, "-out", base + ".crt"};
        args.insert(args.end(), key.begin(), key.end());
        return openssl(args);
    }
    std::vector<std::string> request{"req", "-subj", "/CN=127.0.0.1", "-out", base + ".csr"};
    request.insert(request.end(), key.begin(), key.end());
    // Clients connect to an address, not a name, and a check of the host looks for it among the
    // alternative names.
    std::ofstream(base + ".ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string ca = dir + '/' + signer;
    // The request must succeed first, as the second command reads the .csr it writes.
    return openssl(request) &&
           openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-days", "2", "-extfile", base + ".ext", "-out", base + ".crt"});
}

TestBroker::TestBroker() : TestBroker(Options{}) {}

TestBroker::TestBroker(Options options) : m_options(std::move(options)), m_port(freeLoopbackPort())
{
    if (m_options.tls)
        m_tlsPort = freeLoopbackPort();
    std::string pattern = testing::TempDir() + "broker-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern.data()))
        m_dir = dir;
}

TestBroker::~TestBroker()
{
    // The broker writes into the folder until it has ended, so it is stopped before the folder is
    // removed.
    stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

bool TestBroker::start(std::string* error)
{
    // The port was free when chosen; another test may have taken it since.
    // Before the first start another one can still be chosen.
    const bool first = !std::filesystem::exists(m_dir + "/mosquitto.conf");
    for (int attempt = 1;; ++attempt) {
        std::string why;
        if (startOnce(&why))
            return true;
        // Only a taken port is worth another try, at most five in all. After an earlier start the
        // ports stay as they are, since clients may already be using them.
        if (!first || attempt == 5 || !m_failedToListen) {
            if (error)
                *error = why;
            return false;
        }
        // Without the file startOnce() writes a new one; kept, it would still name the old ports.
        std::filesystem::remove(m_dir + "/mosquitto.conf");
        m_port = freeLoopbackPort();
        if (m_options.tls)
            m_tlsPort = freeLoopbackPort();
    }
}

bool TestBroker::startOnce(std::string* error)
{
    m_failedToListen = false;
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_dir.empty())
        return fail("no temporary folder");
    // The configuration is written last, so its presence means that the passwords and certificates
    // were made. If one of those steps fails, the next start() does them again.
    if (!std::filesystem::exists(m_dir + "/mosquitto.conf")) {
        if (!m_options.user.empty()) {
            ProgramRun passwd("/usr/bin/mosquitto_passwd",
                              {"-b", "-c", m_dir + "/passwords", m_options.user, m_options.password});
            if (passwd.waitForExit(std::chrono::seconds(30)) != 0)
                return fail("mosquitto_passwd failed: " + passwd.err());
        }
        // "ca" comes first because its key signs the server's certificate.
        if (m_options.tls && !(makeCertificate(m_dir, "ca") && makeCertificate(m_dir, "server", "ca")))
            return fail("openssl could not make the certificates");
        std::ofstream conf(m_dir + "/mosquitto.conf");
        conf << "listener " << m_port << " 127.0.0.1\n"
             << "persistence true\n"
             << "persistence_location " << m_dir << "/\n"
             << "max_queued_messages 100000\n"
             << "log_dest file " << m_dir << "/broker.log\n"
             << "log_type all\n";
        // Run as root, the broker would switch to the "mosquitto" user, which
        // cannot reach this folder.
        const std::string user = currentUser();
        if (!user.empty())
            conf << "user " << user << '\n';
        if (m_options.user.empty())
            conf << "allow_anonymous true\n";
        else
            conf << "allow_anonymous false\npassword_file " << m_dir << "/passwords\n";
        if (m_options.tls)
            conf << "listener " << m_tlsPort << " 127.0.0.1\n"
                 << "cafile " << m_dir << "/ca.crt\ncertfile " << m_dir << "/server.crt\nkeyfile " << m_dir
                 << "/server.key\n";
    }
    m_broker = std::make_unique<ProgramRun>("/usr/sbin/mosquitto",
                                            std::vector<std::string>{"-c", m_dir + "/mosquitto.conf"});
    if (!m_broker->started())
        return fail("cannot start /usr/sbin/mosquitto");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acceptsConnections(m_port) || (m_tlsPort != 0 && !acceptsConnections(m_tlsPort))) {
        // Serves as the pause between tries as well: it waits up to 50 ms and gives 0 or more only
        // if the broker has exited.
        const bool ended = m_broker->waitForExit(std::chrono::milliseconds(50)) >= 0;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            m_failedToListen = ended && log().find("Address already in use") != std::string::npos;
            // Put together before reset(), which destroys the object that holds the error output.
            const std::string why = "the broker did not come up: " + m_broker->err() + log();
            m_broker.reset();
            return fail(why);
        }
    }
    return true;
}

void TestBroker::pause()
{
    // A stopped process keeps its sockets open, so clients see a broker that is connected but
    // silent, not a closed connection.
    if (m_broker)
        m_broker->signal(SIGSTOP);
}

void TestBroker::resume()
{
    if (m_broker)
        m_broker->signal(SIGCONT);
}

void TestBroker::stop()
{
    if (!m_broker)
        return;
    m_broker->signal(SIGCONT); // a paused broker would not act on SIGTERM
    m_broker->signal(SIGTERM);
    // SIGTERM lets the broker save its messages and exit. If it takes longer than 20 s, reset()
    // kills it through ProgramRun's destructor.
    m_broker->waitForExit(std::chrono::seconds(20));
    m_broker.reset();
}

std::string TestBroker::log() const
{
    // Before the broker has written a log the file cannot be opened, and the result is an empty
    // string.
    std::ifstream in(m_dir + "/broker.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
