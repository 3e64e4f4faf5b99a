// The provider entries of the bridge against loopback mocks: every entry the application uses
// with a success and a failure, the entries it does not use, the streamed completion through
// chunk_callback_, and CreateChatCompletionResponse::to_string.
#include "services/ffi/providers.h"
#include "tests/services/ai/ai_test_util.h"
#include "tests/services/ffi/bridge/bridge_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace api {
namespace {

using providers::testing::Json;
using providers::testing::TestCa;

constexpr const char* NotFoundBody = R"({"error":{"message":"gone"}})";

std::string Store(const std::string& id)
{
    return R"({"id":")" + id +
           R"(","status":"completed","file_counts":{"in_progress":0,"completed":1,"failed":0,"cancelled":0,"total":1},"created_at":7})";
}

/// Bridge clients trust the test CA and wait only briefly before retries.
void UseTestOptions()
{
    providers::testing::ClearProxyEnvironment();
    providers::SetBridgeClientOptions(providers::testing::FastOptions());
    providers::openai::OpenAIClientOptions openai;
    openai.trustFile = TestCa().CaFile();
    openai.backoffFirst = std::chrono::milliseconds(1);
    providers::openai::SetBridgeOptions(std::move(openai));
}

/// An HTTPS mock that answers every request with 404 and NotFoundBody.
class CNotFoundMock {
public:
    CNotFoundMock() : m_mock(TestCa().Good())
    {
        for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Delete})
            (m_mock.Server().*route)(R"(/.*)", Json(NotFoundBody, 404));
        m_mock.Start();
    }
    std::string Url(const std::string& path = "") const { return m_mock.Url(path); }

private:
    ov::test::CMockServer m_mock;
};

class ProviderBridge : public ::testing::Test {
protected:
    ProviderBridge() : m_openai(TestCa().Good()), m_google(TestCa().Good()), m_anthropic(TestCa().Good()) {}

    void SetUp() override
    {
        UseTestOptions();
        ServeOpenAI(m_openai.Server());
        ServeGoogle(m_google.Server());
        m_anthropic.Server().Get("/v1/models", Json(R"({"data":[{"id":"claude-1","created_at":"1970-01-01T00:00:10Z",)"
                                                    R"("type":"model"}],"has_more":false,"last_id":"claude-1"})"));
        m_anthropic.Server().Post("/v1/messages", Json(R"({"content":[{"type":"text","text":"Hello"}]})"));
        m_openai.Start();
        m_google.Start();
        m_anthropic.Start();
    }

    static void ServeOpenAI(httplib::Server& s)
    {
        s.Get("/v1/models", Json(R"({"object":"list","data":[{"id":"gpt-x","created":5}]})"));
        s.Get("/v1/files", Json(R"({"object":"list","data":[{"id":"file-1","filename":"f.txt","bytes":1}]})"));
        s.Post("/v1/files", Json(R"({"id":"file-2","filename":"notes.txt","bytes":3,"purpose":"assistants"})"));
        s.Delete(R"(/v1/files/.*)", Json(R"({"id":"file-2","object":"file","deleted":true})"));
        s.Post("/v1/images/generations", Json(R"({"data":[{"b64_json":"QUJD"}]})"));
        s.Post("/v1/vector_stores", Json(Store("vs_new")));
        s.Get("/v1/vector_stores/S", Json(Store("S")));
        s.Get("/v1/vector_stores", Json(R"({"data":[)" + Store("vs_1") + R"(],"has_more":false,"last_id":"vs_1"})"));
        s.Delete(R"(/v1/vector_stores/.*)", Json(R"({"id":"S","object":"vector_store.deleted","deleted":true})"));
        s.Get("/v1/vector_stores/S/files", Json(R"({"data":[{"id":"F","status":"completed"}],"has_more":false})"));
        s.Get("/v1/vector_stores/S/files/F",
              Json(R"({"id":"F","status":"failed","last_error":{"code":"c","message":"m"}})"));
        s.Post("/v1/vector_stores/S/files", Json(R"({"id":"F2","status":"in_progress"})"));
        s.Post("/v1/chat/completions", Json(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"hi"},)"
                                            R"("finish_reason":"stop"}]})"));
        s.Post("/v1/responses",
               Json(R"({"output":[{"type":"message","content":[{"type":"output_text","text":"yo"}]}]})"));
    }

    static void ServeGoogle(httplib::Server& s)
    {
        const std::string store = R"({"name":"fileSearchStores/s1","createTime":"t"})";
        const std::string document = R"({"name":"fileSearchStores/s1/documents/d1","displayName":"D"})";
        s.Get("/v1beta/models", Json(R"({"models":[{"name":"models/gemini-x","displayName":"G"}]})"));
        s.Post("/v1beta/fileSearchStores", Json(store));
        s.Get("/v1beta/fileSearchStores/s1", Json(store));
        s.Get("/v1beta/fileSearchStores", Json(R"({"fileSearchStores":[)" + store + R"(],"nextPageToken":""})"));
        s.Delete("/v1beta/fileSearchStores/s1", Json("{}"));
        s.Post("/upload/v1beta/fileSearchStores/s1:uploadToFileSearchStore",
               Json(R"({"name":"fileSearchStores/s1/operations/op1"})"));
        s.Get("/v1beta/fileSearchStores/s1/operations/op1",
              Json(R"({"name":"fileSearchStores/s1/operations/op1","done":true,"response":{"documentName":"d1"}})"));
        s.Get("/v1beta/fileSearchStores/s1/documents", Json(R"({"documents":[)" + document + R"(],"nextPageToken":""})"));
        s.Get("/v1beta/fileSearchStores/s1/documents/d1", Json(document));
        s.Delete("/v1beta/fileSearchStores/s1/documents/d1", Json("{}"));
        s.Post("/upload/v1beta/files", Json(R"({"file":{"name":"files/abc","displayName":"R.txt","sizeBytes":"3"}})"));
        s.Post("/v1beta/fileSearchStores/s1:importFile", Json(R"({"name":"operations/imp","done":true})"));
        s.Get("/v1beta/operations/imp",
              Json(R"({"name":"operations/imp","done":true,"response":{"documentName":"docs/1"}})"));
    }

    std::unique_ptr<ResultOpenAIClient> OpenAI(const std::string& base) { return new_openai("sk-test", base, ""); }

    ov::test::CMockServer m_openai;
    ov::test::CMockServer m_google;
    ov::test::CMockServer m_anthropic;
    CNotFoundMock m_missing;
};

// ---- OpenAI-compatible client

TEST_F(ProviderBridge, OpenAIEntriesGiveTheServiceValues)
{
    auto made = OpenAI(m_openai.Url("/v1"));
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    const OpenAIClient& client = *made->value();

    auto models = client.list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    EXPECT_EQ(models->value(), (std::vector<Model>{{"gpt-x", 5}}));
    auto files = client.list_files();
    ASSERT_TRUE(files->has_value()) << files->err_to_string();
    EXPECT_EQ(files->value(), (std::vector<OpenAIFile>{{"file-1", "f.txt"}}));
    auto created = client.create_file({{{"notes.txt", {'a', 'b', 'c'}}}, FilePurpose::Assistants, 0});
    ASSERT_TRUE(created->has_value()) << created->err_to_string();
    EXPECT_EQ(created->value(), (OpenAIFile{"file-2", "notes.txt"}));
    EXPECT_TRUE(client.delete_file("file-2")->has_value());
    auto image = client.create_image({"cat", "", ImageQuality::Auto, ImageSize::S256x256});
    ASSERT_TRUE(image->has_value()) << image->err_to_string();
    EXPECT_EQ(image->value(), "QUJD");

    auto store = client.create_vector_store({});
    ASSERT_TRUE(store->has_value()) << store->err_to_string();
    EXPECT_EQ(store->value().id, "vs_new");
    auto got = client.get_vector_store("S");
    ASSERT_TRUE(got->has_value()) << got->err_to_string();
    EXPECT_EQ(got->value().id, "S");
    EXPECT_EQ(got->value().status, VectorStoreStatus::Completed);
    auto stores = client.list_vector_stores();
    ASSERT_TRUE(stores->has_value()) << stores->err_to_string();
    ASSERT_EQ(stores->value().size(), 1u);
    EXPECT_EQ(stores->value()[0].id, "vs_1");
    EXPECT_TRUE(client.delete_vector_store("S")->has_value());
    auto storeFiles = client.list_vector_store_files("S");
    ASSERT_TRUE(storeFiles->has_value()) << storeFiles->err_to_string();
    ASSERT_EQ(storeFiles->value().size(), 1u);
    EXPECT_EQ(storeFiles->value()[0].status, VectorStoreFileStatus::Completed);
    auto storeFile = client.get_vector_store_file("S", "F");
    ASSERT_TRUE(storeFile->has_value()) << storeFile->err_to_string();
    EXPECT_EQ(storeFile->value().last_error, std::vector<std::string>{"m"});
    EXPECT_EQ(storeFile->value().status, VectorStoreFileStatus::Failed);
    CreateVectorStoreFileRequest attach;
    attach.vector_store_id = "S";
    attach.file_id = "file-2";
    auto attached = client.create_vector_store_file(std::move(attach));
    ASSERT_TRUE(attached->has_value()) << attached->err_to_string();
    EXPECT_EQ(attached->value().id, "F2");

    // The entries the application does not call.
    ChatCompletionRequest chat;
    chat.model = "gpt-4o";
    auto answer = client.completion(chat);
    ASSERT_TRUE(answer->has_value()) << answer->err_to_string();
    EXPECT_EQ(answer->value().choices.at(0).message.content, "hi");
    CreateResponseRequest request;
    request.model = "gpt-5";
    request.input.text = "q";
    auto response = client.create_response(std::move(request));
    ASSERT_TRUE(response->has_value()) << response->err_to_string();
    EXPECT_EQ(response->value().output.at(0).message.output_text.text, "yo");
}

TEST_F(ProviderBridge, OpenAIFailuresCarryTheServiceText)
{
    auto made = OpenAI(m_missing.Url("/v1"));
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    const OpenAIClient& client = *made->value();
    CreateVectorStoreFileRequest attach;
    attach.vector_store_id = "S";
    attach.file_id = "F";
    const std::vector<std::pair<const char*, std::string>> failures = {
        {"list_models", client.list_models()->err_to_string()},
        {"list_files", client.list_files()->err_to_string()},
        {"create_file", client.create_file({{{"n.txt", {'x'}}}, FilePurpose::Assistants, 0})->err_to_string()},
        {"delete_file", client.delete_file("F")->err_to_string()},
        {"create_image", client.create_image({"cat", "", ImageQuality::Auto, ImageSize::S256x256})->err_to_string()},
        {"create_vector_store", client.create_vector_store({})->err_to_string()},
        {"get_vector_store", client.get_vector_store("S")->err_to_string()},
        {"list_vector_stores", client.list_vector_stores()->err_to_string()},
        {"delete_vector_store", client.delete_vector_store("S")->err_to_string()},
        {"list_vector_store_files", client.list_vector_store_files("S")->err_to_string()},
        {"get_vector_store_file", client.get_vector_store_file("S", "F")->err_to_string()},
        {"create_vector_store_file", client.create_vector_store_file(std::move(attach))->err_to_string()},
        {"completion", client.completion({})->err_to_string()},
        {"create_response", client.create_response({})->err_to_string()},
    };
    for (const auto& [entry, text] : failures)
        EXPECT_EQ(text, "404 Not Found gone") << entry;

    // A proxy text the HTTP client refuses fails the constructor itself.
    auto refused = new_openai("k", "https://x.test", "http://127.0.0.1:99999");
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->err_to_string(), "builder error: invalid port number");
}

// ---- Gemini client

TEST_F(ProviderBridge, GoogleEntriesGiveTheServiceValues)
{
    auto made = new_google_client("g-key", m_google.Url(""), "");
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    const GoogleClient& client = made->value();

    auto models = client.list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    EXPECT_EQ(models->value(), (std::vector<Model>{{"gemini-x", 0}}));
    const GoogleFileSearchStore store{"fileSearchStores/s1", "t"};
    auto created = client.create_file_search_store();
    ASSERT_TRUE(created->has_value()) << created->err_to_string();
    EXPECT_EQ(created->value(), store);
    auto got = client.get_file_search_store("fileSearchStores/s1");
    ASSERT_TRUE(got->has_value()) << got->err_to_string();
    EXPECT_EQ(got->value(), store);
    auto stores = client.list_file_search_stores();
    ASSERT_TRUE(stores->has_value()) << stores->err_to_string();
    EXPECT_EQ(stores->value(), std::vector<GoogleFileSearchStore>{store});
    EXPECT_TRUE(client.delete_file_search_store("fileSearchStores/s1")->has_value());
    auto uploaded = client.upload_to_file_search_store({"fileSearchStores/s1", {"notes.txt", {'n'}}});
    ASSERT_TRUE(uploaded->has_value()) << uploaded->err_to_string();
    EXPECT_EQ(uploaded->value().response.document_name, "d1");
    const GoogleDocument document{"fileSearchStores/s1/documents/d1", "D"};
    auto documents = client.file_search_list_documents("fileSearchStores/s1");
    ASSERT_TRUE(documents->has_value()) << documents->err_to_string();
    EXPECT_EQ(documents->value(), std::vector<GoogleDocument>{document});
    auto one = client.get_document("fileSearchStores/s1/documents/d1");
    ASSERT_TRUE(one->has_value()) << one->err_to_string();
    EXPECT_EQ(one->value(), document);
    EXPECT_TRUE(client.file_search_delete_document("fileSearchStores/s1/documents/d1")->has_value());

    // The entries the application does not call.
    GoogleUploadFileRequest file;
    file.file.source = {"R.txt", {'a', 'b', 'c'}};
    auto uploadedFile = client.upload_file(std::move(file));
    ASSERT_TRUE(uploadedFile->has_value()) << uploadedFile->err_to_string();
    EXPECT_EQ(uploadedFile->value(), (GoogleFile{"files/abc", "R.txt"}));
    auto imported = client.file_search_import_file({"fileSearchStores/s1", "files/abc"});
    ASSERT_TRUE(imported->has_value()) << imported->err_to_string();
}

TEST_F(ProviderBridge, GoogleFailuresCarryTheStatusErrorText)
{
    auto made = new_google_client("g-key", m_missing.Url(""), "");
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    const GoogleClient& client = made->value();

    const std::string response = std::string(")\nResponse: ") + NotFoundBody;
    EXPECT_EQ(client.list_models()->err_to_string(),
              "HTTP status error (404 Not Found) for url (" + m_missing.Url("/v1beta/models") + response);
    EXPECT_EQ(client.get_document("fileSearchStores/s1/documents/d1")->err_to_string(),
              "HTTP status error (404 Not Found) for url (" + m_missing.Url("/v1beta/fileSearchStores/s1/documents/d1") +
                  response);
    const std::vector<std::pair<const char*, std::string>> failures = {
        {"create_file_search_store", client.create_file_search_store()->err_to_string()},
        {"get_file_search_store", client.get_file_search_store("fileSearchStores/s1")->err_to_string()},
        {"list_file_search_stores", client.list_file_search_stores()->err_to_string()},
        {"delete_file_search_store", client.delete_file_search_store("fileSearchStores/s1")->err_to_string()},
        {"upload_to_file_search_store",
         client.upload_to_file_search_store({"fileSearchStores/s1", {"n.txt", {'n'}}})->err_to_string()},
        {"file_search_list_documents", client.file_search_list_documents("fileSearchStores/s1")->err_to_string()},
        {"file_search_delete_document",
         client.file_search_delete_document("fileSearchStores/s1/documents/d1")->err_to_string()},
        {"file_search_import_file", client.file_search_import_file({"fileSearchStores/s1", "files/a"})->err_to_string()},
    };
    for (const auto& [entry, text] : failures) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(text.rfind("HTTP status error (404 Not Found) for url (" + m_missing.Url(""), 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(response.substr(1))) << text;
    }

    // The constructor's own refusals.
    auto badKey = new_google_client("bad\nkey", m_google.Url(""), "");
    ASSERT_FALSE(badKey->has_value());
    EXPECT_EQ(badKey->err_to_string(), "failed to parse header value");
    EXPECT_FALSE(new_google_client("k", "not a url", "")->has_value());
}

// ---- Anthropic client

TEST_F(ProviderBridge, AnthropicListsModelsOrCarriesTheStatusError)
{
    auto made = new_anthropic_client("a-key", m_anthropic.Url("/v1"), "");
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    auto models = made->value().list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    EXPECT_EQ(models->value(), (std::vector<Model>{{"claude-1", 10}}));

    auto missing = new_anthropic_client("a-key", m_missing.Url("/v1"), "");
    ASSERT_TRUE(missing->has_value()) << missing->err_to_string();
    const std::string text = missing->value().list_models()->err_to_string();
    EXPECT_EQ(text.rfind("HTTP status error (404 Not Found) for url (" + m_missing.Url("/v1/models"), 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(std::string("\nResponse: ") + NotFoundBody)) << text;
    EXPECT_FALSE(new_anthropic_client("k\x01", m_anthropic.Url("/v1"), "")->has_value());
}

// ---- The one-shot message

TEST_F(ProviderBridge, OneShotMessageGivesTheAnswerOrTheStatusError)
{
    auto answer = unified_ai_create_message({"Hi", Provider::Anthropic, "a-key", m_anthropic.Url("/v1"), "", "claude-x", 10, {}});
    ASSERT_TRUE(answer->has_value()) << answer->err_to_string();
    EXPECT_EQ(answer->value().message, "Hello");

    auto failed = unified_ai_create_message({"Hi", Provider::Anthropic, "a-key", m_missing.Url("/v1"), "", "claude-x", 10, {}});
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->err_to_string().rfind("HTTP status error (404 Not Found)", 0), 0u) << failed->err_to_string();
    auto unsupported = unified_ai_create_message({"Hi", Provider(9), "k", m_missing.Url("/v1"), "", "m", 0, {}});
    ASSERT_FALSE(unsupported->has_value());
    EXPECT_EQ(unsupported->err_to_string(), "unsupported provider");
}

// ---- Repetition: run under the address sanitizer with OV_BRIDGE_LOOPS=10000, leak checking
// finds any wrapper, client or error the entries leave behind.

size_t Loops()
{
    const char* text = std::getenv("OV_BRIDGE_LOOPS");
    return text ? std::strtoul(text, nullptr, 10) : 1;
}

TEST_F(ProviderBridge, RepeatedCallsLeaveNothingBehind)
{
    const size_t loops = Loops();
    size_t nValues = 0;
    size_t nErrors = 0;
    auto count = [&](const auto& result) { ++(result->has_value() ? nValues : nErrors); };
    for (size_t i = 0; i < loops; ++i) {
        for (const std::string& base : {m_openai.Url("/v1"), m_missing.Url("/v1")}) {
            auto made = OpenAI(base);
            const OpenAIClient& c = *made->value();
            count(c.list_models());
            count(c.list_files());
            count(c.create_file({{{"n.txt", {'x'}}}, FilePurpose::Assistants, 0}));
            count(c.delete_file("file-2"));
            count(c.create_image({"cat", "", ImageQuality::Auto, ImageSize::S256x256}));
            count(c.create_vector_store({}));
            count(c.get_vector_store("S"));
            count(c.list_vector_stores());
            count(c.delete_vector_store("S"));
            count(c.list_vector_store_files("S"));
            count(c.get_vector_store_file("S", "F"));
            count(c.create_vector_store_file({"S", "F"}));
        }
        for (const std::string& base : {m_google.Url(""), m_missing.Url("")}) {
            auto made = new_google_client("g-key", base, "");
            const GoogleClient& c = made->value();
            count(c.list_models());
            count(c.create_file_search_store());
            count(c.get_file_search_store("fileSearchStores/s1"));
            count(c.list_file_search_stores());
            count(c.delete_file_search_store("fileSearchStores/s1"));
            count(c.upload_to_file_search_store({"fileSearchStores/s1", {"n.txt", {'n'}}}));
            count(c.file_search_list_documents("fileSearchStores/s1"));
            count(c.get_document("fileSearchStores/s1/documents/d1"));
            count(c.file_search_delete_document("fileSearchStores/s1/documents/d1"));
        }
        for (const std::string& base : {m_anthropic.Url("/v1"), m_missing.Url("/v1")}) {
            count(new_anthropic_client("a-key", base, "")->value().list_models());
            count(unified_ai_create_message({"Hi", Provider::Anthropic, "a-key", base, "", "claude-x", 10, {}}));
        }
        count(new_google_client("bad\nkey", "", ""));
        count(new_anthropic_client("k", "not a url", ""));
        count(new_openai("k", "https://x.test", "http://127.0.0.1:99999"));
    }
    EXPECT_EQ(nValues, loops * 23);
    EXPECT_EQ(nErrors, loops * 26);
}

} // namespace
} // namespace api
