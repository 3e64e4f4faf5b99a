/*
 * Turns vector-store answers into bridge records and builds the JSON bodies of the matching
 * requests. The two status readers share one word lookup and run while an object is being read;
 * the finished wire object is then passed by value to its converter, which moves the strings out.
 * The body builders go the other way, from request record to JSON, and no function keeps state
 * between calls.
 */
#include "services/ai/openai_records.h"

namespace api {

namespace {

// The index of the matching word becomes the enumerator's number, so "completed" in
// StoreStatusWords gives 2 and reordering a word list changes what is read. Matching is exact, and
// a failed read leaves `out` as it was.
template <class TEnum, size_t N>
bool ReadWord(const ai::Json& value, TEnum& out, ai::CReadState& state, const std::string_view (&words)[N],
              const char* enumName)
{
    if (!value.is_string())
        return state.Fail("invalid type: " + std::string(ai::JsonKindName(value)) + ", expected enum " + enumName);
    const auto& text = value.get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i) {
        if (text == words[i]) {
            out = static_cast<TEnum>(i);
            return true;
        }
    }
    return state.Fail("unknown variant `" + text + "` of enum " + enumName);
}

constexpr std::string_view StoreStatusWords[] = {"expired", "in_progress", "completed"};
constexpr std::string_view FileStatusWords[] = {"in_progress", "completed", "cancelled", "failed"};

} // namespace

bool ReadValue(const ai::Json& value, VectorStoreStatus& out, ai::CReadState& state)
{
    return ReadWord(value, out, state, StoreStatusWords, "VectorStoreStatus");
}

bool ReadValue(const ai::Json& value, VectorStoreFileStatus& out, ai::CReadState& state)
{
    return ReadWord(value, out, state, FileStatusWords, "VectorStoreFileStatus");
}

} // namespace api

namespace api::providers::openai {

OpenAIFile ToOpenAIFile(FileObject file)
{
    return {std::move(file.id), std::move(file.filename)};
}

VectorStore ToVectorStore(VectorStoreObject store)
{
    // An absent or null expiry is flattened to 0 here.
    return {std::move(store.id), store.status, store.file_counts, store.expires_at.value_or(0), store.created_at};
}

VectorStoreFile ToVectorStoreFile(VectorStoreFileObject file)
{
    VectorStoreFile out;
    out.id = std::move(file.id);
    // The optional error becomes a list of no or one message.
    if (file.last_error)
        out.last_error.push_back(std::move(file.last_error->message));
    out.status = file.status;
    return out;
}

ai::Json ExpiresAfterBody(const VectorStoreExpirationAfter& expiry)
{
    // 65535 passes unchanged; 65536 becomes 0.
    const uint32_t days = expiry.days < 65536 ? expiry.days : 0;
    return {{"anchor", "last_active_at"}, {"days", days}};
}

ai::Json CreateVectorStoreBody(const CreateVectorStoreRequest& request)
{
    ai::Json body = {{"name", std::string(VectorStoreName)}, {"metadata", {{"chat-with-ai", "true"}}}};
    if (request.expires_after.days != 0)
        body["expires_after"] = ExpiresAfterBody(request.expires_after);
    return body;
}

ai::Json CreateVectorStoreFileBody(const CreateVectorStoreFileRequest& request)
{
    return {{"file_id", request.file_id}};
}

} // namespace api::providers::openai
