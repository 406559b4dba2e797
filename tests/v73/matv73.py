"""Writes v7.3 MAT files in MATLAB's layout with h5py, for tests and benchmarks.

MATLAB's header fills the 512-byte user block; each variable is a dataset or
group of the root with MATLAB_class; cells and struct arrays refer to members
of /#refs#. Values given here:

  numpy array          numeric (bool: logical), MATLAB's shape; complex as real/imag
  str                  char row (UTF-16 code units)
  Char(units, dims)    char array of any code units (lone surrogates too)
  list                 cell row; Cell(items, dims) for any shape
  dict                 scalar struct, fields in dict order
  StructArray          struct array: StructArray(fields, dims, [dict per element])
  Sparse               sparse: Sparse(rows, cols, ir, jc, data), 0-based ir and jc
  Empty(cls, dims)     an empty value (MATLAB_empty)
  Raw(fn)              anything else: fn(group, name) makes the object itself

Options: big_endian writes every number in big-endian order; put(...,
glob=True) marks a global variable; compress=N uses chunks with deflate N;
libver='latest' gives the newest HDF5 structures (superblock 3).
"""
import time

import h5py
import numpy as np


class Char:
    def __init__(self, units, dims):
        self.units, self.dims = list(units), list(dims)


class Cell:
    def __init__(self, items, dims):
        self.items, self.dims = list(items), list(dims)


class StructArray:
    def __init__(self, fields, dims, elements):
        self.fields, self.dims, self.elements = list(fields), list(dims), list(elements)


class Sparse:
    def __init__(self, rows, cols, ir, jc, data, logical=False):
        self.rows, self.cols, self.ir, self.jc, self.data, self.logical = rows, cols, ir, jc, data, logical


class Empty:
    def __init__(self, cls, dims, fields=None):
        self.cls, self.dims, self.fields = cls, list(dims), fields


class Raw:
    def __init__(self, fn):
        self.fn = fn


CLASSES = {np.dtype('float64'): 'double', np.dtype('float32'): 'single', np.dtype('int8'): 'int8',
           np.dtype('uint8'): 'uint8', np.dtype('int16'): 'int16', np.dtype('uint16'): 'uint16',
           np.dtype('int32'): 'int32', np.dtype('uint32'): 'uint32', np.dtype('int64'): 'int64',
           np.dtype('uint64'): 'uint64', np.dtype('bool'): 'logical',
           np.dtype('complex128'): 'double', np.dtype('complex64'): 'single'}

FIELDS_TYPE = h5py.vlen_dtype(np.dtype('S1'))


def field_names(names):
    """MATLAB_fields's value: one sequence of 1-byte strings per name."""
    a = np.empty(len(names), dtype=object)
    for i, n in enumerate(names):
        a[i] = np.array(list(n), dtype='S1')
    return a


def ref_name(k):
    digits = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
    s = ''
    while True:
        s = digits[k % 62] + s
        k = k // 62 - 1
        if k < 0:
            return s


class MatV73:
    def __init__(self, path, big_endian=False, compress=None, libver='earliest'):
        self.path, self.big_endian, self.compress = path, big_endian, compress
        self.f = h5py.File(path, 'w', userblock_size=512, libver=libver)
        self.refs = self.f.create_group('#refs#')
        self.nrefs = 0
        a = self.refs.create_dataset('a', data=np.array([0, 0], dtype=self.order('u8')))
        self.attrs(a, 'canonical empty', MATLAB_empty=np.uint8(1))
        self.nrefs = 1

    def order(self, code):
        return ('>' if self.big_endian else '<') + code

    def attrs(self, obj, cls, **more):
        if cls is not None:
            obj.attrs.create('MATLAB_class', np.bytes_(cls), dtype=h5py.string_dtype('ascii', len(cls)))
        for k, v in more.items():
            obj.attrs[k] = v

    def fields_attr(self, obj, names):
        if len(names) > 1:
            obj.attrs.create('MATLAB_fields', field_names(names), dtype=FIELDS_TYPE)

    def new_ref(self, value):
        name = ref_name(self.nrefs)
        self.nrefs += 1
        obj = self.write(self.refs, name, value)
        return obj.ref

    def refs_dataset(self, group, name, refs, dims):
        data = np.array(refs, dtype=h5py.ref_dtype).reshape(list(reversed(dims)) if dims else [len(refs)])
        return group.create_dataset(name, data=data, dtype=h5py.ref_dtype)

    def numeric(self, group, name, a):
        a = np.asarray(a)
        if a.ndim < 2:
            a = a.reshape(1, -1) if a.ndim == 1 else a.reshape(1, 1)
        cls = CLASSES[a.dtype]
        if a.size == 0:
            return self.write(group, name, Empty(cls, a.shape))
        data = np.ascontiguousarray(a.T)
        kw = {}
        if self.compress is not None:
            kw = dict(chunks=True, compression='gzip', compression_opts=self.compress)
        if a.dtype.kind == 'c':
            part = self.order('f8' if a.dtype == np.complex128 else 'f4')
            ct = np.dtype([('real', part), ('imag', part)])
            d = np.empty(data.shape, dtype=ct)
            d['real'], d['imag'] = data.real, data.imag
            ds = group.create_dataset(name, data=d, **kw)
            self.attrs(ds, cls)
        elif a.dtype == np.bool_:
            ds = group.create_dataset(name, data=data.astype('u1'), **kw)
            self.attrs(ds, 'logical', MATLAB_int_decode=np.int32(1))
        else:
            ds = group.create_dataset(name, data=data.astype(a.dtype.newbyteorder('>' if self.big_endian else '<')),
                                      **kw)
            self.attrs(ds, cls)
        return ds

    def char(self, group, name, units, dims):
        if 0 in dims:
            return self.write(group, name, Empty('char', dims))
        data = np.array(units, dtype=self.order('u2')).reshape(list(reversed(dims)))
        ds = group.create_dataset(name, data=data)
        self.attrs(ds, 'char', MATLAB_int_decode=np.int32(2))
        return ds

    def write(self, group, name, v):
        if isinstance(v, Raw):
            return v.fn(group, name)
        if isinstance(v, str):
            units = list(np.frombuffer(v.encode('utf-16-le'), dtype='<u2'))
            return self.char(group, name, units, [1 if units else 0, len(units)])
        if isinstance(v, Char):
            return self.char(group, name, v.units, v.dims)
        if isinstance(v, Empty):
            ds = group.create_dataset(name, data=np.array(v.dims, dtype=self.order('u8')))
            self.attrs(ds, v.cls, MATLAB_empty=np.uint8(1))
            if v.fields:
                ds.attrs.create('MATLAB_fields', field_names(v.fields), dtype=FIELDS_TYPE)
            return ds
        if isinstance(v, list):
            v = Cell(v, [1, len(v)])
        if isinstance(v, Cell):
            if not v.items:
                return self.write(group, name, Empty('cell', v.dims))
            ds = self.refs_dataset(group, name, [self.new_ref(x) for x in v.items], v.dims)
            self.attrs(ds, 'cell')
            return ds
        if isinstance(v, dict):
            if not v:
                return self.write(group, name, Empty('struct', [1, 1]))
            g = group.create_group(name)
            self.attrs(g, 'struct')
            self.fields_attr(g, list(v))
            for k, x in v.items():
                self.write(g, k, x)
            return g
        if isinstance(v, StructArray):
            g = group.create_group(name)
            self.attrs(g, 'struct')
            self.fields_attr(g, v.fields)
            for f in v.fields:
                self.refs_dataset(g, f, [self.new_ref(e[f]) for e in v.elements], v.dims)
            return g
        if isinstance(v, Sparse):
            g = group.create_group(name)
            if v.logical:
                self.attrs(g, 'logical', MATLAB_int_decode=np.int32(1), MATLAB_sparse=np.uint64(v.rows))
            else:
                self.attrs(g, 'double', MATLAB_sparse=np.uint64(v.rows))
            g.create_dataset('jc', data=np.array(v.jc, dtype=self.order('u8')))
            if len(v.ir):
                g.create_dataset('ir', data=np.array(v.ir, dtype=self.order('u8')))
                d = np.asarray(v.data)
                if v.logical:
                    g.create_dataset('data', data=d.astype('u1'))
                elif d.dtype.kind == 'c':
                    ct = np.dtype([('real', self.order('f8')), ('imag', self.order('f8'))])
                    cd = np.empty(d.shape, dtype=ct)
                    cd['real'], cd['imag'] = d.real, d.imag
                    g.create_dataset('data', data=cd)
                else:
                    g.create_dataset('data', data=d.astype(self.order('f8')))
            return g
        return self.numeric(group, name, v)

    def put(self, name, value, glob=False):
        obj = self.write(self.f, name, value)
        if glob:
            obj.attrs['MATLAB_global'] = np.int32(1)
        return obj

    def close(self):
        self.f.close()
        text = time.strftime('MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: %a %b %d %H:%M:%S %Y HDF5 schema 1.00 .')
        header = text.encode('ascii').ljust(116, b' ') + bytes(8) + b'\x00\x02IM'
        with open(self.path, 'r+b') as fh:
            fh.write(header)
