// The bridge surface at compile time: every entry with its exact function type, so a missing
// or changed entry fails the build instead of a caller.
#include "services/ffi/crash_report.h"
#include "services/ffi/bridge.h"
#include "services/ffi/http.h"
#include "services/ffi/mcp_client.h"
#include "services/ffi/oauth.h"
#include "services/ffi/providers.h"
#include "services/mcp_server/bridge.h"
#include "services/mcp_server/results.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace api {
namespace {

// Taking the entry's address as exactly TSig picks the overload of that type and refuses any
// other (no conversion applies between function pointer types of different signatures).
// The address itself is not compared: under the sanitizers that is no constant expression.
template <class TSig>
constexpr bool HasType(TSig)
{
    return true;
}

template <class T>
using Own = std::unique_ptr<T>;
using Sv = std::string_view;
using Str = std::string;

// Constructors.
static_assert(HasType<Own<ResultOpenAIClient> (*)(Str, Str, Sv)>(&new_openai));
static_assert(HasType<Own<ResultGoogleClient> (*)(Sv, Sv, Sv)>(&new_google_client));
static_assert(HasType<Own<ResultAnthropicClient> (*)(Sv, Sv, Sv)>(&new_anthropic_client));
static_assert(HasType<Own<ResultAPI> (*)(Sv, const Str&)>(&new_api_));

// The wrappers' values as the application reads them.
static_assert(std::is_same_v<ResultOpenAIClient::value_type, Own<OpenAIClient>>);
static_assert(std::is_same_v<ResultGoogleClient::value_type, GoogleClient>);
static_assert(std::is_same_v<ResultAnthropicClient::value_type, AnthropicClient>);
static_assert(std::is_same_v<ResultAPI::value_type, Own<APIRuntime>>);
static_assert(!std::is_default_constructible_v<OpenAIClient> && !std::is_copy_constructible_v<OpenAIClient>);
static_assert(!std::is_default_constructible_v<GoogleClient> && !std::is_copy_constructible_v<GoogleClient>);
static_assert(!std::is_default_constructible_v<AnthropicClient> && !std::is_copy_constructible_v<AnthropicClient>);

// OpenAIClient.
using OC = OpenAIClient;
static_assert(HasType<Own<ResultCreateChatCompletionResponse> (OC::*)(ChatCompletionRequest) const>(&OC::completion));
static_assert(HasType<Own<ResultEmptyResponse> (OC::*)(ChatCompletionRequest) const>(&OC::completion_stream));
static_assert(HasType<Own<ResultResponse> (OC::*)(CreateResponseRequest) const>(&OC::create_response));
static_assert(HasType<Own<ResultModelsArray> (OC::*)() const>(&OC::list_models));
static_assert(HasType<Own<ResultOpenAIFileArray> (OC::*)() const>(&OC::list_files));
static_assert(HasType<Own<ResultOpenAIFile> (OC::*)(CreateFileRequest) const>(&OC::create_file));
static_assert(HasType<Own<ResultEmptyResponse> (OC::*)(Sv) const>(&OC::delete_file));
static_assert(HasType<Own<ResultString> (OC::*)(CreateImageRequest) const>(&OC::create_image));
static_assert(HasType<Own<ResultVectorStore> (OC::*)(CreateVectorStoreRequest) const>(&OC::create_vector_store));
static_assert(HasType<Own<ResultVectorStore> (OC::*)(Sv) const>(&OC::get_vector_store));
static_assert(HasType<Own<ResultVectorStoreArray> (OC::*)() const>(&OC::list_vector_stores));
static_assert(HasType<Own<ResultEmptyResponse> (OC::*)(Sv) const>(&OC::delete_vector_store));
static_assert(HasType<Own<ResultVectorStoreFileArray> (OC::*)(Sv) const>(&OC::list_vector_store_files));
static_assert(HasType<Own<ResultVectorStoreFile> (OC::*)(Sv, Sv) const>(&OC::get_vector_store_file));
static_assert(
    HasType<Own<ResultVectorStoreFile> (OC::*)(CreateVectorStoreFileRequest) const>(&OC::create_vector_store_file));

// GoogleClient.
using GC = GoogleClient;
static_assert(HasType<Own<ResultModelsArray> (GC::*)() const>(&GC::list_models));
static_assert(HasType<Own<ResultGoogleFile> (GC::*)(GoogleUploadFileRequest) const>(&GC::upload_file));
static_assert(HasType<Own<ResultGoogleFileSearchStore> (GC::*)() const>(&GC::create_file_search_store));
static_assert(HasType<Own<ResultGoogleFileSearchStore> (GC::*)(Sv) const>(&GC::get_file_search_store));
static_assert(HasType<Own<ResultGoogleFileSearchStoreArray> (GC::*)() const>(&GC::list_file_search_stores));
static_assert(HasType<Own<ResultEmptyResponse> (GC::*)(Sv) const>(&GC::delete_file_search_store));
static_assert(HasType<Own<ResultGoogleImportFileOperation> (GC::*)(GoogleImportFileRequest) const>(
    &GC::file_search_import_file));
static_assert(HasType<Own<ResultGoogleUploadToFileSearchStoreOperation> (GC::*)(GoogleUploadToFileSearchStoreRequest)
                          const>(&GC::upload_to_file_search_store));
static_assert(HasType<Own<ResultGoogleDocumentArray> (GC::*)(Sv) const>(&GC::file_search_list_documents));
static_assert(HasType<Own<ResultGoogleDocument> (GC::*)(Sv) const>(&GC::get_document));
static_assert(HasType<Own<ResultEmptyResponse> (GC::*)(Sv) const>(&GC::file_search_delete_document));

// AnthropicClient and APIRuntime.
static_assert(HasType<Own<ResultModelsArray> (AnthropicClient::*)() const>(&AnthropicClient::list_models));
static_assert(
    HasType<Own<ResultEmptyResponse> (APIRuntime::*)(const CrashReportParams&) const>(&APIRuntime::crash_report));

// Record methods and free functions.
static_assert(HasType<Str (ChatCompletionRequest::*)() const>(&ChatCompletionRequest::json_string));
static_assert(HasType<Str (CreateChatCompletionResponse::*)() const>(&CreateChatCompletionResponse::to_string));
static_assert(HasType<Own<ResultString> (ProxyConfig::*)() const>(&ProxyConfig::encode));
static_assert(HasType<Own<ResultString> (ProxyConfig::*)() const>(&ProxyConfig::encode_no_credentials));
static_assert(HasType<Own<ProxyConfig> (*)()>(&proxy_config_no_proxy));
static_assert(HasType<Own<ProxyConfig> (*)(ProxySettings)>(&proxy_config_manual_settings));
static_assert(HasType<Own<ResultProxyConfig> (*)(const Str&)>(&decode_proxy_uri));
static_assert(HasType<Own<ResultFetchResponse> (*)(FetchRequest)>(&fetch));
static_assert(HasType<Own<ResultUnifiedAICreateMessageResult> (*)(UnifiedAICreateMessageParams)>(
    &unified_ai_create_message));
static_assert(HasType<Own<ResultMCPResult> (*)(Str, std::vector<HeaderEntry>, Sv, Str)>(&mcp_request));
static_assert(HasType<void (*)()>(&mcp_close_all));
static_assert(HasType<Own<ResultU16> (*)()>(&oauth_get_callback_port));
// The listener also takes the state of the sign-in request, so that no other page ends it.
static_assert(HasType<Own<ResultOauthCallbackResult> (*)(uint16_t, LangID, Sv)>(&oauth_listen_callback));
static_assert(HasType<Own<ResultString> (*)(OauthGetTokensParams)>(&oauth_get_tokens));
static_assert(HasType<Own<ResultString> (*)(OauthRefreshTokensParams)>(&oauth_exchange_tokens));
static_assert(HasType<void (*)(Own<ResultCreateChatCompletionResponse>)>(&chunk_callback_));

// The MCP server's entries.
static_assert(HasType<bool (*)(Sv)>(&mcp_pipe_start));
static_assert(HasType<void (*)()>(&mcp_pipe_stop));
static_assert(HasType<void (*)()>(&mcp_server_stop));
static_assert(HasType<void (*)(uint64_t)>(&mcp_set_post_callback));
static_assert(HasType<void (*)(uint64_t)>(&mcp_set_cancel_callback));
static_assert(HasType<void (*)(uintptr_t)>(&mcp_set_target_frame));
static_assert(HasType<void (*)(uintptr_t)>(&mcp_clear_target_frame));
static_assert(HasType<bool (*)(Sv)>(&mcp_is_cancelled));
static_assert(HasType<void (*)(Sv, McpResultCpp)>(&mcp_submit_result));
static_assert(HasType<std::shared_ptr<const McpRequest> (*)(Sv)>(&mcp_hold_request));
static_assert(HasType<Str (*)(const McpResultCpp&)>(&mcp_result_chat_json));
static_assert(HasType<int32_t (*)()>(&::ov_api_version));

// Layout queries: every client object and wrapper is aligned to 8.
static_assert(OpenAIClient::layout::align() == 8 && GoogleClient::layout::align() == 8 &&
              AnthropicClient::layout::align() == 8);
static_assert(ResultOpenAIClient::layout::align() == 8 && ResultGoogleClient::layout::align() == 8 &&
              ResultAnthropicClient::layout::align() == 8 && ResultAPI::layout::align() == 8 &&
              ResultEmptyResponse::layout::align() == 8 && ResultU16::layout::align() == 8 &&
              ResultFetchResponse::layout::align() == 8 && ResultMCPResult::layout::align() == 8);

// Record widths that cross the bridge.
static_assert(sizeof(ProxyStatus) == 1 && sizeof(Protocol) == 1 && sizeof(Provider) == 1 && sizeof(LangID) == 4);
static_assert(uint32_t(LangID::En) == 1033 && uint32_t(LangID::Ja) == 1041 && uint32_t(LangID::ZhCn) == 2052 &&
              uint32_t(LangID::ZhTw) == 1028);
static_assert(uint8_t(Provider::Anthropic) == 0 && uint8_t(Provider::OpenAI) == 3);

} // namespace
} // namespace api
