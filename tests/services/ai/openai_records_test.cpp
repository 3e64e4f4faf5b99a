// The OpenAI file and vector-store objects read from the wire and converted, and the store
// creation bodies.

#include "services/ai/openai_records.h"

#include <gtest/gtest.h>

namespace api::providers::openai {
namespace {

// Reads one wire object and hands it to the given conversion. A failed read is recorded and a
// default object is converted in its place, so the function can still return a value and the
// caller's comparison runs on. The object type cannot be deduced from the text, so callers have to
// name it.
template <class TObject>
auto Convert(std::string_view text, auto convert)
{
    auto read = ai::ReadJson<TObject>(text);
    EXPECT_TRUE(read.has_value()) << text << ": " << (read.has_value() ? "" : read.err_to_string());
    return convert(read.has_value() ? read.value() : TObject{});
}

TEST(OpenAIRecords, WireObjectsConvertIntoBridgeRecords)
{
    // The counts are all different, so two swapped fields would show. The null expires_at becomes
    // 0, and the wire's name and object have no place in the record.
    EXPECT_EQ(Convert<VectorStoreObject>(R"({"id":"vs_1","object":"vector_store","status":"in_progress",
        "file_counts":{"in_progress":1,"completed":2,"failed":3,"cancelled":4,"total":10},"expires_at":null,
        "created_at":1700000000,"name":"x"})", ToVectorStore),
              (VectorStore{"vs_1", VectorStoreStatus::InProgress, {1, 2, 3, 4, 10}, 0, 1700000000}));
    // The opposite case: an expiry time is present, and counts that are all zero equal a
    // default-constructed set.
    EXPECT_EQ(Convert<VectorStoreObject>(R"({"id":"vs_2","status":"expired","file_counts":{"in_progress":0,
        "completed":0,"failed":0,"cancelled":0,"total":0},"expires_at":1800000000,"created_at":1})", ToVectorStore),
              (VectorStore{"vs_2", VectorStoreStatus::Expired, {}, 1800000000, 1}));
    // Of the error, only the message "x" is kept; the code is dropped. The next check shows that a
    // null last_error gives an empty value.
    EXPECT_EQ(Convert<VectorStoreFileObject>(R"({"id":"f1","status":"failed","last_error":{"code":"server_error","message":"x"}})",
                                             ToVectorStoreFile),
              (VectorStoreFile{"f1", {"x"}, VectorStoreFileStatus::Failed}));
    EXPECT_EQ(Convert<VectorStoreFileObject>(R"({"id":"f2","status":"cancelled","last_error":null})", ToVectorStoreFile),
              (VectorStoreFile{"f2", {}, VectorStoreFileStatus::Cancelled}));
    EXPECT_EQ(Convert<FileObject>(R"({"id":"file-1","filename":"a.pdf","bytes":3,"purpose":"assistants"})", ToOpenAIFile),
              (OpenAIFile{"file-1", "a.pdf"}));
}

TEST(OpenAIRecords, UnknownStatusWordsFailTheRead)
{
    // An unknown word must fail the read and not become some default status. The error text names
    // the word, the enum and the path to the field.
    auto store = ai::ReadJson<VectorStoreObject>(R"({"id":"v","status":"deleted","file_counts":{},"created_at":1})");
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.err_to_string(), "unknown variant `deleted` of enum VectorStoreStatus at status");
    // A number in place of the word is reported differently, as a wrong type and not as an unknown
    // variant.
    auto file = ai::ReadJson<VectorStoreFileObject>(R"({"id":"f","status":2})");
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.err_to_string(), "invalid type: an integer, expected enum VectorStoreFileStatus at status");
}

TEST(OpenAIRecords, StoreCreationBodies)
{
    struct CCase {
        const char* name;
        CreateVectorStoreRequest request;
        const char* body;
    };
    // Zero days means no expiry, so the whole expires_after object is left out. The largest count
    // carried over is 65535, the top of an unsigned 16-bit number; 70000 lies above it and is
    // written as 0 days, with expires_after still present. The text given first in each request
    // never shows up, because the body's name is always the same.
    const CCase cases[] = {
        {"no_expiry", {"h1", {0}}, R"({"metadata":{"chat-with-ai":"true"},"name":"Zivi razi DU vector store"})"},
        {"seven_days", {"", {7}},
         R"({"expires_after":{"anchor":"last_active_at","days":7},"metadata":{"chat-with-ai":"true"},"name":"Zivi razi DU vector store"})"},
        {"too_many_days", {"h", {70000}},
         R"({"expires_after":{"anchor":"last_active_at","days":0},"metadata":{"chat-with-ai":"true"},"name":"Zivi razi DU vector store"})"},
        {"last_short_enough", {"h", {65535}},
         R"({"expires_after":{"anchor":"last_active_at","days":65535},"metadata":{"chat-with-ai":"true"},"name":"Zivi razi DU vector store"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateVectorStoreBody(c.request).dump(), c.body);
    }
    // The store id "vs_1" is part of the request but not of the body, which holds the file id
    // alone.
    EXPECT_EQ(CreateVectorStoreFileBody({"vs_1", "file-9"}).dump(), R"({"file_id":"file-9"})");
}

} // namespace
} // namespace api::providers::openai
