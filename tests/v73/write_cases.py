"""write_cases.py OUTDIR: v7.3 files for what the MATLAB-written fixtures lack.

  big_endian.mat   every number big-endian: numeric, complex, char, logical,
                   sparse, a cell and a struct
  global.mat       a global variable beside a plain one
  sparse.mat       sparse arrays without stored values
  more.mat         compressed (chunked, deflate) data as MATLAB saves by
                   default, old-style objects, empty struct arrays with
                   fields, a character outside the BMP, Hangul text
  hostile.mat      one good variable among bad ones: a reference cycle, a
                   reference outside /#refs#, a reference past the end of
                   the file, dimensions the data cannot hold, huge and
                   compressed-huge dimensions, attributes of the wrong type,
                   field names without members, a soft link, data in an
                   external file
  bad_subsystem.mat  an object whose object table does not parse, beside a
                   plain variable
  variants.mat     forms other writers and releases may give: class names
                   padded, UTF-8 or variable-length, field names with their
                   terminators, a scalar dataspace, other integer types,
                   filters, chunks never written, complex members swapped,
                   complex integers, an empty value shared between cells,
                   a large cell of unset elements, a null reference
  newer.mat        HDF5's newest structures under a big-endian header mark

The values each must load to are in tests/octave/test_matload_v73_written.m.
"""
import os
import struct
import sys

import h5py
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from matv73 import FIELDS_TYPE, Char, Empty, MatV73, Raw, Sparse, field_names  # noqa: E402


def big_endian(path):
    m = MatV73(path, big_endian=True)
    m.put('d', np.array([[1.5, -2.0, 3.25], [4.0, 5.0, 6.0]]))
    m.put('i16', np.array([[-300, 2, 30000]], dtype=np.int16))
    m.put('u64', np.array([[2 ** 63 + 5], [7]], dtype=np.uint64))
    m.put('s', np.array([[1.5, 2.5]], dtype=np.float32))
    m.put('z', np.array([[1 + 2j, -3.5 - 4j]]))
    m.put('t', 'h\u00e9llo')
    m.put('b', np.array([[True, False], [False, True]]))
    m.put('sp', Sparse(3, 2, [0, 2, 1], [0, 2, 3], [1.0, 2.0, -3.0]))
    m.put('c', [np.array([[7.0]]), 'ab'])
    m.put('st', {'a': np.array([[1.0, 2.0]]), 'name': 'x'})
    m.close()


def global_var(path):
    m = MatV73(path)
    m.put('g', np.array([[42.0]]), glob=True)
    m.put('plain', np.array([[1.0]]))
    # Marked by a boolean (an HDF5 enumeration), not an integer.
    m.put('g_bool', np.array([[7.0]])).attrs['MATLAB_global'] = np.bool_(True)
    m.close()


def sparse(path):
    m = MatV73(path)
    m.put('none', Sparse(3, 4, [], [0, 0, 0, 0, 0], []))
    m.put('empty', Sparse(0, 0, [], [0], []))
    m.put('lnone', Sparse(2, 2, [], [0, 0, 0], [], logical=True))
    m.put('one', Sparse(1, 4, [0], [0, 0, 1, 1, 1], [5.0]))
    m.close()


def more(path):
    m = MatV73(path, compress=3)
    m.put('z', np.arange(1.0, 4097.0).reshape(64, 64))
    m.put('zc', [np.arange(6, dtype=np.int16).reshape(2, 3), 'abc'])
    m.compress = None

    def old_object(group, name, elements):
        g = group.create_group(name)
        classed(g, 'TestClassOld')
        g.attrs['MATLAB_object_decode'] = np.int32(2)
        if len(elements) == 1:
            m.write(g, 'foo', elements[0])
        else:
            m.refs_dataset(g, 'foo', [m.new_ref(e) for e in elements], [1, len(elements)])
        return g
    m.put('old', Raw(lambda group, name: old_object(group, name, [np.array([[5.0]])])))
    m.put('old_array', Raw(lambda group, name: old_object(group, name, [np.array([[1.0]]), 'x'])))
    m.put('es01', Empty('struct', [0, 1], fields=['a', 'b', 'c']))
    m.put('es10', Empty('struct', [1, 0], fields=['a', 'b', 'c']))
    m.put('clef', Char([0x61, 0xD834, 0xDD1E], [1, 3]))
    m.put('hangul', Char([0xC3A9, 0xC3BC], [1, 2]))
    m.close()


def classed(obj, cls):
    obj.attrs.create('MATLAB_class', np.bytes_(cls), dtype=h5py.string_dtype('ascii', len(cls)))
    return obj


def hostile(path):
    m = MatV73(path)
    m.put('good', np.array([[1.0, 2.0]]))
    refs = m.refs

    # A cell that holds itself.
    loop = refs.create_dataset('loop', shape=(1, 1), dtype=h5py.ref_dtype)
    loop[0, 0] = loop.ref
    classed(loop, 'cell')
    classed(m.f.create_dataset('cycle', data=np.array([[loop.ref]], dtype=h5py.ref_dtype)), 'cell')

    # A reference to an object that is no member of /#refs# (the root).
    classed(m.f.create_dataset('outside', data=np.array([[m.f.ref]], dtype=h5py.ref_dtype)), 'cell')

    # A reference to an address past the end of the file: made as a
    # reference to a real member, then its bytes changed in the file.
    target = classed(refs.create_dataset('target', data=np.array([[3.0]])), 'double')
    far = classed(m.f.create_dataset('far', data=np.array([[target.ref]], dtype=h5py.ref_dtype)), 'cell')
    far_at = far.id.get_offset()
    target_addr = h5py.h5o.get_info(target.id).addr

    # Dimensions that the data cannot hold, or that ask for more than any file.
    classed(m.f.create_dataset('huge', shape=(2 ** 20, 2 ** 20), dtype='<f8'), 'double')
    bomb = m.f.create_dataset('bomb', shape=(2 ** 16, 2 ** 16), dtype='<f8', chunks=(256, 256), compression='gzip')
    bomb[0:256, 0:256] = 0.0
    classed(bomb, 'double')
    e = classed(m.f.create_dataset('empty_not_empty', data=np.array([3, 4], dtype='<u8')), 'double')
    e.attrs['MATLAB_empty'] = np.uint8(1)
    g = classed(m.f.create_group('ragged'), 'struct')
    g.attrs.create('MATLAB_fields', field_names(['a', 'b']), dtype=FIELDS_TYPE)
    g.create_dataset('a', data=np.array([[m.new_ref(np.array([[1.0]]))], [m.new_ref(np.array([[2.0]]))]], dtype=h5py.ref_dtype))
    g.create_dataset('b', data=np.array([[m.new_ref(np.array([[3.0]]))]], dtype=h5py.ref_dtype))
    sp = classed(m.f.create_group('sparse_short'), 'double')
    sp.attrs['MATLAB_sparse'] = np.uint64(3)
    sp.create_dataset('jc', data=np.array([0, 2, 3], dtype='<u8'))
    sp.create_dataset('ir', data=np.array([0, 1], dtype='<u8'))
    sp.create_dataset('data', data=np.array([1.0, 2.0]))
    sp = classed(m.f.create_group('sparse_negative'), 'double')
    sp.attrs['MATLAB_sparse'] = np.uint64(3)
    sp.create_dataset('jc', data=np.array([0, 1, 2], dtype='<i8'))
    sp.create_dataset('ir', data=np.array([0, -1], dtype='<i8'))
    sp.create_dataset('data', data=np.array([1.0, 2.0]))

    # Attributes of the wrong type.
    d = m.f.create_dataset('class_int', data=np.array([[1.0]]))
    d.attrs['MATLAB_class'] = np.int32(6)
    d = classed(m.f.create_dataset('empty_text', data=np.array([0, 0], dtype='<u8')), 'double')
    d.attrs['MATLAB_empty'] = np.bytes_('yes')
    g = classed(m.f.create_group('fields_int'), 'struct')
    g.attrs['MATLAB_fields'] = np.array([1, 2], dtype=np.int32)
    g.create_dataset('a', data=np.array([[1.0]]))
    g.create_dataset('b', data=np.array([[2.0]]))
    classed(g['a'], 'double')
    classed(g['b'], 'double')
    g = classed(m.f.create_group('fields_missing'), 'struct')
    g.attrs.create('MATLAB_fields', field_names(['a', 'zz']), dtype=FIELDS_TYPE)
    classed(g.create_dataset('a', data=np.array([[1.0]])), 'double')
    classed(g.create_dataset('b', data=np.array([[2.0]])), 'double')
    classed(m.f.create_dataset('char_as_double', data=np.array([[104.0, 105.0]])), 'char')

    # Links and storage that would reach other files.
    m.f['soft'] = h5py.SoftLink('/good')
    raw = path + '.raw'
    with open(raw, 'wb') as fh:
        fh.write(np.arange(4.0).tobytes())
    classed(m.f.create_dataset('external', shape=(4, 1), dtype='<f8', external=[(raw, 0, 32)]), 'double')
    m.close()

    with open(path, 'r+b') as fh:
        data = bytearray(fh.read())
        at = far_at  # the library answers it counted from the start of the file
        assert struct.unpack_from('<Q', data, at)[0] == target_addr, 'reference not where expected'
        struct.pack_into('<Q', data, at, 0x7FFFFFFFFFFF)
        fh.seek(0)
        fh.write(data)


def string_attribute(obj, name, text, pad=h5py.h5t.STR_NULLTERM, cset=h5py.h5t.CSET_ASCII, size=None):
    """A fixed-length string attribute of the given padding, charset and size."""
    b = text.encode()
    n = size or len(b)
    t = h5py.h5t.C_S1.copy()
    t.set_size(n)
    t.set_strpad(pad)
    t.set_cset(cset)
    a = h5py.h5a.create(obj.id, name.encode(), t, h5py.h5s.create(h5py.h5s.SCALAR))
    a.write(np.array(b.ljust(n, b' ' if pad == h5py.h5t.STR_SPACEPAD else b'\0'), dtype='S%d' % n), mtype=t)


def variants(path):
    """Forms that other writers, releases and HDF5 versions may give."""
    m = MatV73(path)
    f = m.f
    row = np.array([[1.0], [2.0], [3.0]])   # MATLAB 1x3
    for name, kw in [('pad_null', dict(pad=h5py.h5t.STR_NULLPAD, size=10)),
                     ('pad_space', dict(pad=h5py.h5t.STR_SPACEPAD, size=10)),
                     ('utf8', dict(cset=h5py.h5t.CSET_UTF8))]:
        string_attribute(f.create_dataset('class_' + name, data=row), 'MATLAB_class', 'double', **kw)
    f.create_dataset('class_vlen', data=row).attrs.create('MATLAB_class', 'double', dtype=h5py.string_dtype('ascii'))
    d = classed(f.create_dataset('empty_u32', data=np.array([0, 3], dtype='<u4')), 'double')
    d.attrs['MATLAB_empty'] = np.uint32(1)
    classed(f.create_dataset('zero_dim', data=np.zeros((0, 3))), 'double')   # no MATLAB_empty: 3x0
    d = classed(f.create_dataset('char_decode0', data=np.array([[104], [105]], dtype='<u2')), 'char')
    d.attrs['MATLAB_int_decode'] = np.int32(0)
    values = np.arange(100.0).reshape(10, 10)
    classed(f.create_dataset('filters', data=values, chunks=(5, 5), shuffle=True, fletcher32=True,
                             compression='gzip', compression_opts=9), 'double')
    # Parts written, as MATLAB's matfile does: the other chunks read as 0.
    for name, kw in [('part', {}), ('part_z', dict(compression='gzip'))]:
        d = classed(f.create_dataset(name, shape=(100, 100), dtype='<f8', chunks=(10, 10), **kw), 'double')
        d[0:10, 0:10] = 1.0
    # The same without any fill: a read leaves those parts as they were.
    dcpl = h5py.h5p.create(h5py.h5p.DATASET_CREATE)
    dcpl.set_chunk((10, 10))
    dcpl.set_fill_time(h5py.h5d.FILL_TIME_NEVER)
    d = h5py.Dataset(h5py.h5d.create(f.id, b'part_nofill', h5py.h5t.IEEE_F64LE, h5py.h5s.create_simple((100, 100)),
                                     dcpl=dcpl))
    classed(d, 'double')
    d[0:10, 0:10] = 1.0
    z = np.empty((2, 1), dtype=[('imag', '<f8'), ('real', '<f8')])
    z['real'], z['imag'] = [[1.0], [2.0]], [[3.0], [4.0]]
    classed(f.create_dataset('complex_swapped', data=z), 'double')
    zi = np.empty((2, 1), dtype=[('real', '<i2'), ('imag', '<i2')])
    zi['real'], zi['imag'] = [[1], [2]], [[3], [4]]
    classed(f.create_dataset('complex_int16', data=zi), 'int16')
    g = classed(f.create_group('sparse_i64'), 'double')
    g.attrs['MATLAB_sparse'] = np.uint64(3)
    g.create_dataset('jc', data=np.array([0, 1, 2], dtype='<i8'))
    g.create_dataset('ir', data=np.array([0, 2], dtype='<i8'))
    g.create_dataset('data', data=np.array([1.0, 2.0]))
    classed(f.create_dataset('scalar_space', data=np.float64(5.0)), 'double')   # not (1, 1)
    g = classed(f.create_group('fields_nul'), 'struct')
    g.attrs.create('MATLAB_fields', field_names(['b\0', 'a\0']), dtype=FIELDS_TYPE)   # names with terminators
    classed(g.create_dataset('a', data=np.array([[1.0]])), 'double')
    classed(g.create_dataset('b', data=np.array([[2.0]])), 'double')
    e = classed(m.refs.create_dataset('shared', data=np.array([0, 0], dtype='<u8')), 'double')
    e.attrs['MATLAB_empty'] = np.uint8(1)
    classed(f.create_dataset('cell_shared_empty', data=np.array([[e.ref], [e.ref]], dtype=h5py.ref_dtype)), 'cell')
    # An element whose reference was never set (null).
    c = classed(f.create_dataset('cell_null', shape=(2, 1), dtype=h5py.ref_dtype), 'cell')
    c[1, 0] = m.new_ref('x')
    # cell(1, 5000) saved compressed: every unset element refers to the
    # canonical empty, far more often than the file holds objects.
    unset = np.array([m.refs['a'].ref] * 5000, dtype=h5py.ref_dtype).reshape(5000, 1)
    classed(f.create_dataset('cell_unset', data=unset, chunks=True, compression='gzip'), 'cell')
    m.close()


def newer(path):
    """HDF5's newest structures (superblock 3, links and attributes in
    heaps, creation order kept) under a big-endian machine's header mark."""
    m = MatV73(path, libver='latest')
    m.put('x', np.array([[1.0, 2.0]]))
    m.put('s', {'f%02d' % k: np.array([[float(k)]]) for k in range(12)})
    m.put('c', [np.array([[float(k)]]) for k in range(10)])
    d = m.put('many_attributes', np.array([[3.0]]))
    for k in range(12):
        d.attrs['other%d' % k] = np.int32(k)
    m.close()
    with open(path, 'r+b') as fh:
        fh.seek(124)
        fh.write(b'\x02\x00MI')


def bad_subsystem(path):
    m = MatV73(path)
    m.put('x', np.array([[1.0]]))
    s = m.f.create_dataset('s', data=np.array([[0xDD000000], [2], [1], [1], [1], [1]], dtype='<u4').T)
    classed(s, 'string')
    s.attrs['MATLAB_object_decode'] = np.int32(3)
    meta = m.new_ref(np.array([[1, 2, 3, 4, 5]], dtype=np.uint8))   # no object table
    cells = [meta, m.refs['a'].ref] + [m.new_ref(Empty('struct', [1, 0])) for _ in range(3)]
    sub = m.f.create_group('#subsystem#')
    mcos = sub.create_dataset('MCOS', data=np.array([cells], dtype=h5py.ref_dtype))
    classed(mcos, 'FileWrapper__')
    mcos.attrs['MATLAB_object_decode'] = np.int32(3)
    m.close()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, write in [('big_endian', big_endian), ('global', global_var), ('sparse', sparse), ('more', more),
                        ('hostile', hostile), ('bad_subsystem', bad_subsystem), ('variants', variants),
                        ('newer', newer)]:
        write(os.path.join(out, name + '.mat'))


if __name__ == '__main__':
    main()
