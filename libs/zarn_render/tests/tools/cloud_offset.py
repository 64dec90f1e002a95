# The cloud field's offsets of the renderer test's maps, computed apart from the renderer:
# FNV-1a over (width << 32 | height) and every 97th height byte. Run: python3 cloud_offset.py
MASK = (1 << 64) - 1

def offset(width, height, heights):
    h = 14695981039346656037 ^ ((width << 32) | height)
    for b in heights[::97]:
        h = ((h ^ b) * 1099511628211) & MASK
    return (h % 100003, (h >> 24) % 100019)

def heights(count):
    return [(i * 7 + 3) & 0xFF for i in range(count)]

print("97 bytes (97 x 1):", offset(97, 1, heights(97)))
print("98 bytes (14 x 7):", offset(14, 7, heights(98)))
print("98 bytes, last byte 200:", offset(14, 7, heights(97) + [200]))
