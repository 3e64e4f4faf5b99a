#pragma once
// The OpenAI-compatible service's file, vector-store and vector-store-file objects as sent on
// the wire, their conversion into the bridge records, and the bodies of store creation and
// of adding a file to a store.

#include "services/ai/json_read.h"
#include "services/ai/records.h"

#include <optional>
#include <string>

namespace api {

// Read where the tables meet these enumerations (argument-dependent lookup finds them here).
/// The status words of a store: "expired", "in_progress", "completed"; others fail the read.
bool ReadValue(const ai::Json& value, VectorStoreStatus& out, ai::CReadState& state);
/// The status words of a store's file: "in_progress", "completed", "cancelled", "failed".
bool ReadValue(const ai::Json& value, VectorStoreFileStatus& out, ai::CReadState& state);

} // namespace api

namespace api::providers::openai {

inline constexpr std::string_view VectorStoreName = "Zivi razi DU vector store";

/// A file object; its other keys are dropped.
struct FileObject {
    std::string id;
    std::string filename;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &FileObject::id, "id", true),
                          ai::Field("filename", &FileObject::filename, "filename", true)};
    }
    OV_AI_RECORD(FileObject)
};

struct VectorStoreObject {
    std::string id;
    VectorStoreStatus status = VectorStoreStatus::Expired;
    VectorStoreFileCounts file_counts;
    std::optional<uint64_t> expires_at;  ///< absent or null: the store does not expire
    uint64_t created_at = 0;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &VectorStoreObject::id, "id", true),
                          ai::Field("status", &VectorStoreObject::status, "status", true),
                          ai::Field("file_counts", &VectorStoreObject::file_counts, "file_counts", true),
                          ai::Field("expires_at", &VectorStoreObject::expires_at, "expires_at"),
                          ai::Field("created_at", &VectorStoreObject::created_at, "created_at", true)};
    }
    OV_AI_RECORD(VectorStoreObject)
};

/// The last error of a store's file; its code is dropped by the conversion.
struct VectorStoreFileError {
    std::string code;
    std::string message;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("code", &VectorStoreFileError::code, "code"),
                          ai::Field("message", &VectorStoreFileError::message, "message", true)};
    }
    OV_AI_RECORD(VectorStoreFileError)
};

struct VectorStoreFileObject {
    std::string id;
    std::optional<VectorStoreFileError> last_error;
    VectorStoreFileStatus status = VectorStoreFileStatus::InProgress;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &VectorStoreFileObject::id, "id", true),
                          ai::Field("last_error", &VectorStoreFileObject::last_error, "last_error"),
                          ai::Field("status", &VectorStoreFileObject::status, "status", true)};
    }
    OV_AI_RECORD(VectorStoreFileObject)
};

static_assert(ai::TableComplete<FileObject>() && ai::TableComplete<VectorStoreObject>() &&
              ai::TableComplete<VectorStoreFileError>() && ai::TableComplete<VectorStoreFileObject>());

// Conversions into the bridge records; they cannot fail.
OpenAIFile ToOpenAIFile(FileObject file);
VectorStore ToVectorStore(VectorStoreObject store);
VectorStoreFile ToVectorStoreFile(VectorStoreFileObject file);

/// {"anchor": "last_active_at", "days": D}; D is 0 for 65,536 days or more.
ai::Json ExpiresAfterBody(const VectorStoreExpirationAfter& expiry);
/// "name" and "metadata" always, "expires_after" only when days is not 0; history_id is never sent.
ai::Json CreateVectorStoreBody(const CreateVectorStoreRequest& request);
/// {"file_id": ...}; the store is named in the path.
ai::Json CreateVectorStoreFileBody(const CreateVectorStoreFileRequest& request);

} // namespace api::providers::openai
