// The Gemini client against an HTTPS mock speaking its wire format: base addresses, model
// names, paging and its guard, resource names, uploads, operation polling and the key header.

#include "services/ai/google_client.h"
#include "tests/services/ai/ai_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace api::providers::google {
namespace {

using testing::FastOptions;
using testing::Json;
using testing::Targets;
using testing::TestCa;

// Exercises the Gemini client end to end against a local HTTPS mock that records what it receives.
// Tests register routes on the mock, make a client for its address, call one operation and compare
// both the returned value and the recorded requests. Listings follow page tokens until one is
// missing, null or empty, and must fail when tokens repeat or the page limit is reached. Store
// uploads go on to poll the operation they start. Handlers run on the mock's side, so what they
// share with the test body is atomic, locked or read after the call has returned.
constexpr const char* Key = "SENTINEL-GOOGLE-KEY-7f3a";

// Gives each test a mock with a certificate from the test CA, which FastOptions makes the client
// trust.
class GeminiMock : public ::testing::Test {
protected:
    GeminiMock() : m_mock(TestCa().Good()) {}
    // Clients here are made with an empty proxy text and would otherwise follow the proxy
    // variables of the machine.
    void SetUp() override { testing::ClearProxyEnvironment(); }

    GoogleClient Client(const std::string& basePath = "", ProviderClientOptions options = FastOptions())
    {
        // The mock starts with the first client, because the address needs its port. Tests
        // therefore register routes before the first call, and later calls reuse the running
        // server.
        if (!m_mock.Port())
            m_mock.Start();
        auto client = GoogleClient::New(Key, m_mock.Url(basePath), "", std::move(options));
        EXPECT_TRUE(client.has_value()) << client.err_to_string();
        return std::move(client.value());
    }

    ov::test::CMockServer m_mock;
};

TEST_F(GeminiMock, BaseAddressesEndingInTheVersionGiveTheSameUrls)
{
    // The route matches any path, so a wrongly built address still gets an answer and shows up in
    // the comparison of targets.
    m_mock.Server().Get(".*", Json(R"({"models":[]})"));
    struct CCase {
        const char* base;
        const char* target;
    };
    // A version at the end of the base is not doubled, with or without a slash after it. In the
    // last row the version is not at the end, so it is added again after "models".
    const CCase cases[] = {
        {"", "GET /v1beta/models"},
        {"/v1beta", "GET /v1beta/models"},
        {"/v1beta/", "GET /v1beta/models"},
        {"/proxy/v1beta/", "GET /proxy/v1beta/models"},
        {"/v1beta/models", "GET /v1beta/models/v1beta/models"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        auto models = Client(c.base).list_models();
        ASSERT_TRUE(models->has_value()) << models->err_to_string();
        // The record grows over the loop, so the last entry belongs to the current case.
        EXPECT_EQ(Targets(m_mock).back(), c.target);
    }
    const auto seen = m_mock.Seen().back();
    EXPECT_EQ(seen.headers.find("x-goog-api-key")->second, Key);
    EXPECT_EQ(seen.headers.find("user-agent")->second, "OrvaneClient/0.0.4");
}

TEST_F(GeminiMock, ModelNamesLoseTheirPrefixOnceEach)
{
    m_mock.Server().Get("/v1beta/models", Json(R"({"models":[{"name":"models/a","displayName":"A"},{"name":"models/b"},
        {"name":"models/a"},{"name":"tunedModels/x"},{"name":"a"}]})"));
    auto models = Client().list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    // The second "models/a" is dropped as a repeat, but the plain "a" stays although it looks the
    // same once the prefix is gone: repeats are judged by the full name. Other prefixes such as
    // "tunedModels/" are kept. The time is 0 because the answer has none.
    EXPECT_EQ(models->value(), (std::vector<Model>{{"a", 0}, {"b", 0}, {"tunedModels/x", 0}, {"a", 0}}));
}

TEST_F(GeminiMock, StoreListingFollowsTokensInQueryOrder)
{
    // pageToken → answer; the first page has no token.
    const std::map<std::string, std::string> pages = {
        {"", R"({"fileSearchStores":[{"name":"fileSearchStores/a","createTime":"t1"}],"nextPageToken":"p2"})"},
        {"p2", R"({"nextPageToken":"p3"})"},
        {"p3", R"({"fileSearchStores":[{"name":"fileSearchStores/b","createTime":"t2"}],"nextPageToken":""})"},
    };
    // at() throws for a token outside the map, so an unplanned request cannot pass as an empty
    // page.
    m_mock.Server().Get("/v1beta/fileSearchStores", [&](const httplib::Request& q, httplib::Response& r) {
        r.set_content(pages.at(q.get_param_value("pageToken")), "application/json");
    });
    auto stores = Client().list_file_search_stores();
    ASSERT_TRUE(stores->has_value()) << stores->err_to_string();
    // Page p2 has no list at all and counts as empty, but its token is still followed.
    EXPECT_EQ(stores->value(), (std::vector<GoogleFileSearchStore>{{"fileSearchStores/a", "t1"}, {"fileSearchStores/b", "t2"}}));
    // The first request has no pageToken. Later ones put it before pageSize, and the comparison is
    // on exact text, so the order matters.
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"GET /v1beta/fileSearchStores?pageSize=20",
                                                         "GET /v1beta/fileSearchStores?pageToken=p2&pageSize=20",
                                                         "GET /v1beta/fileSearchStores?pageToken=p3&pageSize=20"}));
}

// Replaces each occurrence from left to right. The search resumes after the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, or the loop would not end.
std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(GeminiMock, ListingsEndOnEmptyTokensAndRefuseToLoop)
{
    // LIST and SECOND stand for the listing's key and its items' second required key.
    struct CCase {
        const char* name;
        std::map<std::string, std::string> pages;
        // Requests the listing needs without retries; the check below adds those for error_status.
        size_t nRequests;
        size_t nItems;
        const char* error;  // null: success
    };
    // In repeated_token the answers lead from a to b and back to a. The client has to remember
    // earlier tokens, not just the last one, to stop after three requests. In bad_second_page the
    // good item of the first page is lost too, so the count is 0.
    const CCase cases[] = {
        {"empty_token_first", {{"", R"({"LIST":[{"name":"d","SECOND":"D"}],"nextPageToken":""})"}}, 1, 1, nullptr},
        {"null_token", {{"", R"({"nextPageToken":null})"}}, 1, 0, nullptr},
        {"page_without_list", {{"", R"({"nextPageToken":"a"})"}, {"a", R"({"LIST":[{"name":"d","SECOND":"D"}]})"}}, 2, 1,
         nullptr},
        {"repeated_token",
         {{"", R"({"nextPageToken":"a"})"}, {"a", R"({"nextPageToken":"b"})"}, {"b", R"({"nextPageToken":"a"})"}}, 3, 0,
         "listing did not advance"},
        {"bad_second_page", {{"", R"({"LIST":[{"name":"d","SECOND":"D"}],"nextPageToken":"a"})"}, {"a", R"({"LIST":[{"name":"d"}]})"}},
         2, 0, "missing field `SECOND` at LIST[0]"},
        {"error_status", {{"", R"({"nextPageToken":"a"})"}}, 2, 0, "HTTP status error (500 Internal Server Error)"},
    };
    struct CListing {
        const char* path;
        const char* list;
        const char* second;
    };
    const CListing listings[] = {
        {"/v1beta/fileSearchStores", "fileSearchStores", "createTime"},
        {"/v1beta/fileSearchStores/s1/documents", "documents", "displayName"},
    };
    // Both listings run through all the cases, so paging rules stay the same for stores and
    // documents. Each run has its own mock and hit counter.
    for (const auto& listing : listings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(listing.list) + " " + c.name);
            ov::test::CMockServer mock(TestCa().Good());
            std::atomic<size_t> hits{0};
            mock.Server().Get(listing.path, [&](const httplib::Request& q, httplib::Response& r) {
                ++hits;
                const auto it = c.pages.find(q.get_param_value("pageToken"));
                // In error_status the token "a" has no page on purpose, so the second request
                // lands here and gets a 500.
                if (it == c.pages.end()) {
                    r.status = 500;
                    return;
                }
                // The placeholders are filled in at answer time, which lets one table serve both
                // listings.
                r.set_content(Replaced(Replaced(it->second, "LIST", listing.list), "SECOND", listing.second), "application/json");
            });
            mock.Start();
            ProviderClientOptions options = FastOptions();
            GoogleClient client = std::move(GoogleClient::New(Key, mock.Url(), "", options).value());
            std::string error;
            size_t nItems = 0;
            // Wrapping in string_view compares the characters; comparing two const char* would
            // compare addresses.
            if (std::string_view(listing.list) == "documents") {
                auto documents = client.file_search_list_documents("fileSearchStores/s1");
                error = documents->has_value() ? std::string() : documents->err_to_string();
                nItems = documents->has_value() ? documents->value().size() : 0;
            } else {
                auto stores = client.list_file_search_stores();
                error = stores->has_value() ? std::string() : stores->err_to_string();
                nItems = stores->has_value() ? stores->value().size() : 0;
            }
            // A failed page is retried by the layer: one more request and three retries.
            EXPECT_EQ(hits.load(), c.nRequests + (std::string_view(c.name) == "error_status" ? 3 : 0));
            EXPECT_EQ(nItems, c.nItems);
            // A null error marks a row that must succeed, which also means there is no text to
            // search for below.
            if (!c.error) {
                EXPECT_EQ(error, "");
                continue;
            }
            // The expected text uses the same placeholders: for documents, "missing field `SECOND`
            // at LIST[0]" becomes "missing field `displayName` at documents[0]".
            const std::string expected = Replaced(Replaced(c.error, "LIST", listing.list), "SECOND", listing.second);
            EXPECT_NE(error.find(expected), std::string::npos) << error;
        }
    }
}

TEST_F(GeminiMock, ListingsThatNeverEndStopAtThePageLimit)
{
    std::atomic<int> page{0};
    m_mock.Server().Get("/v1beta/fileSearchStores", [&](const httplib::Request&, httplib::Response& r) {
        // The tokens t1, t2, t3 and so on never repeat, so the page limit alone can stop this
        // listing.
        r.set_content(R"({"fileSearchStores":[{"name":"s","createTime":"t"}],"nextPageToken":"t)" +
                          std::to_string(++page) + "\"}",
                      "application/json");
    });
    ProviderClientOptions options = FastOptions();
    options.maxListingPages = 5;
    auto stores = Client("", options).list_file_search_stores();
    // The items of the five pages already read are not handed out; reaching the limit is an error.
    ASSERT_FALSE(stores->has_value());
    EXPECT_EQ(stores->err_to_string(), "listing did not advance");
    EXPECT_EQ(page.load(), 5);
}

TEST_F(GeminiMock, NamesThatCouldLeaveTheirPlaceAreRefusedUnsent)
{
    // These routes would answer any request with success, so a name that slipped through would
    // show both as a missing error and as a recorded request.
    m_mock.Server().Get(".*", Json(R"({"name":"n","displayName":"d","createTime":"t"})"));
    m_mock.Server().Delete(".*", Json("{}"));
    GoogleClient client = Client();
    // The names cover empty segments, "." and ".." segments, escaped dots, backslashes, a trailing
    // slash, and the '?' and '#' that would end the path of a URL.
    const char* names[] = {"", "documents//x", "fileSearchStores/../../v1beta/models", "./x", "x/.", "a?b=1",
                           "a#b", "fileSearchStores/%2e%2e/x", "a\\..\\b", "x/"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Seven calls take the name, some in the path and some inside a request struct, and all
        // must refuse it with the same opening words.
        const std::string texts[] = {
            client.get_document(name)->err_to_string(),
            client.get_file_search_store(name)->err_to_string(),
            client.delete_file_search_store(name)->err_to_string(),
            client.file_search_delete_document(name)->err_to_string(),
            client.file_search_list_documents(name)->err_to_string(),
            client.file_search_import_file({name, "files/f"})->err_to_string(),
            client.upload_to_file_search_store({name, {"a.txt", {}}})->err_to_string(),
        };
        for (const auto& text : texts)
            EXPECT_EQ(text.rfind("invalid resource name", 0), 0u) << text;
    }
    // Checked after all 10 names and 7 calls each, so none of the 70 calls reached the mock. It
    // has to come before the valid names below, which do send requests.
    EXPECT_TRUE(m_mock.Seen().empty());
    // Names as the service gives them pass, slashes and all.
    EXPECT_TRUE(client.get_document("fileSearchStores/s-1/documents/d.x_2")->has_value());
    EXPECT_TRUE(client.delete_file_search_store("fileSearchStores/s-1")->has_value());
    // Slashes in a valid name stay as they are in the path, and deleting a store adds force=true.
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"GET /v1beta/fileSearchStores/s-1/documents/d.x_2",
                                                         "DELETE /v1beta/fileSearchStores/s-1?force=true"}));
}

TEST_F(GeminiMock, StoreRequestsCarryTheirBodies)
{
    // Filled in by the handler and read after the call has returned, when the request is complete.
    std::string body;
    m_mock.Server().Post("/v1beta/fileSearchStores", [&](const httplib::Request& q, httplib::Response& r) {
        body = q.body;
        r.set_content(R"({"name":"fileSearchStores/n","createTime":"2025-01-01T00:00:00Z"})", "application/json");
    });
    // Answers deletions with text that is not JSON, so a client that tried to decode it would
    // fail.
    m_mock.Server().Delete(".*", [](const httplib::Request&, httplib::Response& r) { r.set_content("not json", "text/plain"); });
    GoogleClient client = Client();
    auto store = client.create_file_search_store();
    ASSERT_TRUE(store->has_value()) << store->err_to_string();
    EXPECT_EQ(store->value(), (GoogleFileSearchStore{"fileSearchStores/n", "2025-01-01T00:00:00Z"}));
    // The body is compared as exact text, so the spelling of the key and the lack of spaces count
    // too.
    EXPECT_EQ(body, R"({"display_name":"Zivi razi DU file search store"})");
    EXPECT_EQ(m_mock.Seen()[0].headers.find("content-type")->second, "application/json");
    // A deletion does not read the body.
    EXPECT_TRUE(client.file_search_delete_document("fileSearchStores/n/documents/d")->has_value());
}

// A name that is not UTF-8 (file names are bytes on this system) cannot go into a JSON body:
// the call fails in words, sends nothing and the process goes on.
TEST_F(GeminiMock, NamesThatAreNotUtf8FailUnsent)
{
    // A route that would accept any POST, so the failures below can come only from the client
    // itself.
    m_mock.Server().Post(".*", Json(R"({"name":"fileSearchStores/s1/operations/op1"})"));
    GoogleClient client = Client();
    GoogleUploadFileRequest file;
    // The byte E9 opens a three-byte sequence in UTF-8, but a '.' follows instead of a
    // continuation byte, so the name is invalid.
    file.file.source = {"caf\xe9.txt", {'x'}};
    // The bad byte sits in the upload name in two calls and in the file resource name in the
    // third.
    const std::string texts[] = {
        client.upload_file(file)->err_to_string(),
        client.upload_to_file_search_store({"fileSearchStores/s1", {"caf\xe9.txt", {'x'}}})->err_to_string(),
        client.file_search_import_file({"fileSearchStores/s1", "files/caf\xe9"})->err_to_string(),
    };
    for (const auto& text : texts)
        EXPECT_EQ(text, "failed to serialize request: a name or text is not valid UTF-8");
    EXPECT_TRUE(m_mock.Seen().empty());
}

TEST(GeminiUpload, ContentTypeComesFromTheLastExtension)
{
    struct CCase {
        const char* name;
        const char* type;
    };
    // The text after the last dot decides, without regard to case, so "a.tar.ZIP" is a zip. A dot
    // in a directory name does not count, as "dir.d/README" shows. A missing, empty or unknown
    // extension falls back to text/plain.
    const CCase cases[] = {
        {"Report.PDF", "application/pdf"}, {"notes", "text/plain"}, {".profile", "text/plain"},
        {"data.xyz", "text/plain"},        {"dir.d/README", "text/plain"}, {"a.tar.ZIP", "application/zip"},
        {"x.Docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"src/main.rs", "text/x-rust"},    {"trailing.", "text/plain"},    {"", "text/plain"},
        {"..yml", "text/yaml"},            {"a.properties", "text/x-java-properties"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UploadContentType(c.name), c.type);
    }
}

TEST_F(GeminiMock, UploadsSendMetadataFirstAndAreNeverRepeated)
{
    struct CPart {
        std::string name, fileName, type, content;
    };
    // Guards forms, which the upload handlers fill while they serve requests.
    std::mutex mutex;
    std::vector<std::vector<CPart>> forms;
    std::atomic<int> uploads{0};
    // Parts in the order they arrive.
    auto record = [&](const httplib::ContentReader& reader) {
        std::vector<CPart> parts;
        reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back({part.name, part.filename, part.content_type, {}});
                return true;
            },
            [&](const char* data, size_t n) {
                parts.back().content.append(data, n);
                return true;
            });
        // The lock is taken once the body has been read, so it covers just the append.
        std::lock_guard lock(mutex);
        forms.push_back(parts);
    };
    m_mock.Server().Post("/upload/v1beta/files", [&](const httplib::Request&, httplib::Response& r,
                                                      const httplib::ContentReader& reader) {
        record(reader);
        r.set_content(R"({"file":{"name":"files/abc","displayName":"Report.PDF","sizeBytes":"3"}})", "application/json");
    });
    m_mock.Server().Post("/upload/v1beta/fileSearchStores/s1:uploadToFileSearchStore",
                         [&](const httplib::Request&, httplib::Response& r, const httplib::ContentReader& reader) {
                             // The form is recorded before the status is chosen, so the refused
                             // upload takes a place in forms as well.
                             record(reader);
                             // The first store upload gets a 503 and later ones succeed. A client
                             // that repeated the upload by itself would hide the 503 from the
                             // caller.
                             if (++uploads == 1) {
                                 r.status = 503;
                                 r.set_content("busy", "text/plain");
                                 return;
                             }
                             r.set_content(R"({"name":"fileSearchStores/s1/operations/op1"})", "application/json");
                         });
    // The upload's answer has no "done", so the client polls this address and takes the document
    // name from here.
    m_mock.Server().Get("/v1beta/fileSearchStores/s1/operations/op1",
                        Json(R"({"name":"fileSearchStores/s1/operations/op1","done":true,"response":{"documentName":"d1"}})"));
    GoogleClient client = Client();

    GoogleUploadFileRequest file;
    // The content ends in a NUL byte, which shows that it is sent by length and not as a C string.
    file.file.source = {"Report.PDF", {'%', 'P', 0}};
    auto uploaded = client.upload_file(file);
    ASSERT_TRUE(uploaded->has_value()) << uploaded->err_to_string();
    EXPECT_EQ(uploaded->value(), (GoogleFile{"files/abc", "Report.PDF"}));

    // A status the retrying layer would repeat reaches the caller after one attempt.
    auto refused = client.upload_to_file_search_store({"fileSearchStores/s1", {"notes", {'n'}}});
    ASSERT_FALSE(refused->has_value());
    EXPECT_NE(refused->err_to_string().find("503 Service Unavailable"), std::string::npos);
    auto stored = client.upload_to_file_search_store({"fileSearchStores/s1", {"notes", {'n'}}});
    ASSERT_TRUE(stored->has_value()) << stored->err_to_string();
    // The second value is false although the answer says "done":true. It is true for operations
    // that finish with an error, and this one carries a response.
    EXPECT_EQ(stored->value(), (GoogleUploadToFileSearchStoreOperation{"fileSearchStores/s1/operations/op1", false, {"", "d1"}, {}}));
    // Two calls made two uploads: the refused one was not sent again.
    EXPECT_EQ(uploads.load(), 2);

    // One form for the file, one for the refused upload and one for the stored one, in that order,
    // so forms[2] is the upload that succeeded.
    ASSERT_EQ(forms.size(), 3u);
    const auto& first = forms[0];
    // The order of the parts is checked by index: the metadata must come before the content.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "metadata");
    EXPECT_EQ(first[0].content, R"({"file":{"displayName":"Report.PDF"}})");
    EXPECT_EQ(first[0].type, "application/json");
    EXPECT_EQ(first[0].fileName, "");
    EXPECT_EQ(first[1].name, "file");
    EXPECT_EQ(first[1].fileName, "Report.PDF");
    EXPECT_EQ(first[1].type, "application/pdf");
    // The length is given because a string built from the literal alone would stop at the NUL and
    // hold two bytes.
    EXPECT_EQ(first[1].content, std::string("%P\0", 3));
    // A store upload sends the display name at the top level, while the file upload above wraps it
    // in "file".
    EXPECT_EQ(forms[2][0].content, R"({"displayName":"notes"})");
    // "notes" has no extension, so the fallback type is sent with the file part.
    EXPECT_EQ(forms[2][1].type, "text/plain");
}

} // namespace
} // namespace api::providers::google
