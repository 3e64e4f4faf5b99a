#pragma once
// A test certificate authority made at test time: a trusted CA with good, wrong-host and
// expired server certificates, and an untrusted CA with a server certificate of its own.

#include <string>

namespace ov::test {

/// PEM files of one server certificate and its key.
struct CServerCert {
    std::string certFile;
    std::string keyFile;
};

/// Writes every file into a fresh folder inside the run's folder under the build tree (removed
/// when the object goes, and with the run folder by the process that started the run).
class CTestCa {
public:
    CTestCa();
    ~CTestCa();
    CTestCa(const CTestCa&) = delete;
    CTestCa& operator=(const CTestCa&) = delete;

    /// The trusted CA certificate (the trust file for clients).
    const std::string& CaFile() const { return m_caFile; }
    /// For 127.0.0.1 and localhost, signed by the trusted CA.
    const CServerCert& Good() const { return m_good; }
    /// For "wrong.example" only, signed by the trusted CA.
    const CServerCert& WrongHost() const { return m_wrongHost; }
    /// For 127.0.0.1, expired yesterday, signed by the trusted CA.
    const CServerCert& Expired() const { return m_expired; }
    /// For 127.0.0.1, signed by a CA the clients do not trust.
    const CServerCert& Untrusted() const { return m_untrusted; }

private:
    std::string m_dir;
    std::string m_caFile;
    CServerCert m_good, m_wrongHost, m_expired, m_untrusted;
};

} // namespace ov::test
