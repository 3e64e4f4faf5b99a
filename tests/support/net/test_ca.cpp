/*
 * Builds two certificate authorities and four server certificates with OpenSSL and writes them as
 * PEM files for the two ends of a TLS connection. Make fills a CKeyed with a fresh key and a
 * signed certificate, Save writes such a pair to disk, and the CTestCa constructor drives both.
 * The files go into a new folder inside the run folder, which a global object sets up before main,
 * so a CTestCa must not be constructed during static initialisation. Steps guarded by Check report
 * failure as std::runtime_error.
 */
#include "tests/support/net/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace ov::test {

namespace {

// Owns both objects. The OpenSSL free functions accept null, so a pair left half filled by a
// throwing Make is released too. Pass it by reference: a copy would free the same objects twice.
struct CKeyed {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~CKeyed()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test CA: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Gives the textual values their certificates: "hash" is computed from the subject's public
    // key and "keyid" is taken from the issuer's subject key identifier, so both must be in place
    // before this call.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(ext);
}

// A certificate for `cn`; self-signed when `issuer` is null.
void Make(CKeyed& out, const char* cn, const CKeyed* issuer, const char* altNames, long fromDays, long toDays)
{
    // Runs on across calls, so certificates of one issuer get different serial numbers.
    static long serial = 1;
    out.key = EVP_EC_gen("P-256");
    Check(out.key != nullptr, "key");
    out.cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that carries extensions.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial++);
    // Offsets are seconds from now: -1 and 30 days become -86400 and 2592000, a window already
    // open, while -3 and -1 give one that closed a day ago.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), toDays * 86400);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert : out.cert;
    // For a self-signed certificate this copies the subject name filled in just above, so the
    // order matters.
    X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
    if (!issuer) {
        AddExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(out.cert, issuerCert, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(out.cert, issuerCert, NID_ext_key_usage, "serverAuth");
        // Must not be null for an issued certificate; clients match the host they connect to
        // against these names.
        AddExtension(out.cert, issuerCert, NID_subject_alt_name, altNames);
        AddExtension(out.cert, issuerCert, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all the fields set before it. The result is
    // the signature's length, 0 on failure.
    Check(X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()) > 0, "sign");
}

void WriteCert(const std::string& path, X509* cert)
{
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "open");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void WriteKey(const std::string& path, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "open");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

CServerCert Save(const std::string& dir, const char* stem, const CKeyed& keyed)
{
    CServerCert files{dir + "/" + stem + ".pem", dir + "/" + stem + ".key"};
    WriteCert(files.certFile, keyed.cert);
    WriteKey(files.keyFile, keyed.key);
    return files;
}

// The folder of one test run's material, under the build tree. The process that starts the
// run makes it before main and removes it at exit; death-test children (forked, or started
// again from the program) find its path in the environment and never remove it, so nothing
// they make outlives the run even when they die without running destructors.
class CRunFolder {
public:
    CRunFolder()
    {
        if (const char* inherited = std::getenv(EnvName)) {
            // m_owner stays -1 here, which no process id equals, so the destructor leaves an
            // inherited folder alone.
            m_path = inherited;
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories(OV_TEST_TMP_ROOT, ignored);
        std::string pattern = std::string(OV_TEST_TMP_ROOT) + "/run-XXXXXX";
        // mkdtemp replaces the X's in the string's own buffer. On failure the path stays empty,
        // and the CTestCa constructor reports that later instead of an exception escaping before
        // main.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_path = pattern;
        m_owner = getpid();
        setenv(EnvName, m_path.c_str(), 1);
    }
    ~CRunFolder()
    {
        // A forked child holds a copy of this object with the parent's id in it, so the comparison
        // fails there.
        if (m_owner != getpid())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    static constexpr const char* EnvName = "OV_TEST_RUN_FOLDER";
    std::string m_path;
    pid_t m_owner = -1;
};

// Made during static initialisation, while the process has one thread (it sets a variable
// of the environment).
const CRunFolder g_runFolder;

} // namespace

CTestCa::CTestCa()
{
    Check(!g_runFolder.Path().empty(), "run folder");
    std::string pattern = g_runFolder.Path() + "/test-ca-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    m_dir = pattern;
    CKeyed ca, other, good, wrong, expired, untrusted;
    Make(ca, "Orvane Test CA", nullptr, nullptr, -1, 30);
    Make(other, "Orvane Untrusted CA", nullptr, nullptr, -1, 30);
    Make(good, "127.0.0.1", &ca, "IP:127.0.0.1,DNS:localhost", -1, 30);
    Make(wrong, "wrong.example", &ca, "DNS:wrong.example", -1, 30);
    Make(expired, "127.0.0.1", &ca, "IP:127.0.0.1,DNS:localhost", -3, -1);
    // Differs from the good certificate in its signer, not in names or dates, so a refusal points
    // to missing trust.
    Make(untrusted, "127.0.0.1", &other, "IP:127.0.0.1,DNS:localhost", -1, 30);
    m_caFile = m_dir + "/ca.pem";
    WriteCert(m_caFile, ca.cert);
    m_good = Save(m_dir, "good", good);
    m_wrongHost = Save(m_dir, "wrong-host", wrong);
    m_expired = Save(m_dir, "expired", expired);
    m_untrusted = Save(m_dir, "untrusted", untrusted);
}

// Does not run when the constructor throws; a folder left that way goes with the run folder.
CTestCa::~CTestCa()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

} // namespace ov::test
