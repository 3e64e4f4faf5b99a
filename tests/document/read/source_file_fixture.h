#pragma once
// Shared pieces of the source-file tests: a fixture that keeps the process-wide limits,
// an open with the usual arguments, a reader that drains a file through its refills, a
// seam that refuses views, a 100 MiB file of short lines, and truncation from outside.

#include "tests/support/document/test_doc.h"

#include "core/document/read/my_file.h"
#include "core/runtime/host/codepage/decode_head.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Keeps and restores the limits and options a test changes.
class CSourceFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_HostSettings.m_nMemoryThreshold = m_nThreshold;
        g_nMaxMemoryFile = m_nMaxFile;
        g_nMaxMemoryTotal = m_nMaxTotal;
        g_nMaxThread = m_nMaxThread;
        g_bUseFileBased = m_bUseFileBased;
        g_nTempFileSize = m_nTempFileSize;
        CMyFile::SetMapViewForTest(nullptr);
        CMyFile::SetDecodeForTest(nullptr);
    }

    /// Opens with detection flags (marks and the UTF-8 check by default).
    static ov::HRESULT Open(CMyFile& file, const char16_t* path, uint64_t& start, uint64_t& end, uint32_t codePage,
                            uint32_t& cpOut, uint32_t maxLineLen = 0, uint8_t mode = 2, bool* lock = nullptr,
                            uint32_t detectFlags = DecodeMark | DecodeUtf8Check)
    {
        bool locked = lock ? *lock : false;
        bool shared = false, violation = false;
        return file.OpenReadFile(path, locked, shared, violation, mode, start, end, codePage, detectFlags, cpOut,
                                 false, 0, maxLineLen);
    }

    /// Every byte of the range as the readers get it: the first buffer from the data's
    /// start, then each refill's new data.
    static std::string ReadAllThroughRefills(CMyFile& file)
    {
        std::string all;
        const bool ok = file.m_bUnicode ? file.ReadFirstBufferW() : file.ReadFirstBuffer();
        if (!ok)
            return "<no first buffer>";
        if (file.m_nDataSize == 0 && file.m_bAtEnd)
            return all;
        all.append(file.m_pData, file.m_pDataEnd);
        for (int guard = 0; guard < 1000; ++guard) {
            const uint64_t consumed = file.m_bWindowed ? 1 : uint64_t(file.m_pDataEnd - file.m_pData);
            const ov::HRESULT status = file.m_bUnicode ? file.ReadBufCheckNullW(consumed)
                                                       : file.ReadBufCheckNullA(consumed);
            if (status == ov::S_FALSE || (status == ov::S_OK && file.m_pRead == file.m_pDataEnd))
                return all;
            if (status != ov::S_OK)
                return "<refill failed>";
            all.append(file.m_pRead, file.m_pDataEnd);
        }
        return "<no end>";
    }

    /// 100 MiB of 99-byte lines; byte 65635 is a line end.
    static const std::string& BigBytes()
    {
        static const std::string bytes = [] {
            std::string s(100u << 20, 'a');
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = i % 100 == 35 ? '\n' : char('a' + i % 26);
            return s;
        }();
        return bytes;
    }

    static void Truncate(const char16_t* path, uint64_t size)
    {
        ov::FileHandle file = ov::InvalidFileHandle();
        ASSERT_EQ(ov::OpenFileWrite(path, 1, file), ov::S_OK);
        ASSERT_TRUE(ov::SeekFile(file, size));
        ASSERT_TRUE(ov::SetFileEnd(file));
        ov::CloseFile(file);
    }

    unsigned m_nThreshold = g_HostSettings.m_nMemoryThreshold;
    int64_t m_nMaxFile = g_nMaxMemoryFile;
    int64_t m_nMaxTotal = g_nMaxMemoryTotal;
    int m_nMaxThread = g_nMaxThread;
    bool m_bUseFileBased = g_bUseFileBased;
    int m_nTempFileSize = g_nTempFileSize;
};

/// Refuses the first views mapped (all of them with -1) and notes the length asked each time.
class CMapSeam {
public:
    explicit CMapSeam(int refuse)
    {
        s_nRefuse = refuse;
        s_tried.clear();
        CMyFile::SetMapViewForTest(&Map);
    }
    ~CMapSeam() { CMyFile::SetMapViewForTest(nullptr); }
    std::vector<uint64_t> Tried() const { return s_tried; }

private:
    static void* Map(void* map, uint64_t offset, uint64_t length)
    {
        s_tried.push_back(length);
        if (s_nRefuse < 0)
            return nullptr;
        if (s_nRefuse > 0) {
            --s_nRefuse;
            return nullptr;
        }
        return ov::MapViewRangeRO(map, offset, length);
    }
    static inline int s_nRefuse = 0;
    static inline std::vector<uint64_t> s_tried;
};
