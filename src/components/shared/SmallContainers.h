// The owned arrays handed between components: the Graph and float-list value
// and the point-array value. Neither can be copied; the owner deletes them.
#pragma once

#include <memory>

// count floats (at least one), all zero at construction.
class CFloatBuffer {
public:
    explicit CFloatBuffer(int count);
    CFloatBuffer(const CFloatBuffer&) = delete;
    CFloatBuffer& operator=(const CFloatBuffer&) = delete;

    float* m_pData;
    int m_count;

private:
    std::unique_ptr<float[]> m_storage;
};

// count (x, y) pairs of floats, all zero at construction; a count below 1
// holds none.
class CPointBuffer {
public:
    struct Point {
        float x;
        float y;
    };

    explicit CPointBuffer(int count);
    CPointBuffer(const CPointBuffer&) = delete;
    CPointBuffer& operator=(const CPointBuffer&) = delete;

    Point* m_pData;
    int m_count;

private:
    std::unique_ptr<Point[]> m_storage;
};
