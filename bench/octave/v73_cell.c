/* v73_cell write FILE N: a v7.3 MAT file in MATLAB's layout holding c, a
 * 1xN cell of structs (id = k, name = 'abc', v = [1 2 3]), as MATLAB writes
 * it: the header in a 512-byte user block, the cell a dataset of references
 * to /#refs# groups, each a struct with MATLAB_fields and compact datasets.
 * (h5py would take ten minutes for 100,000 groups; the C library seconds.)
 *
 * v73_cell read FILE: the floor of any reader of that file through the HDF5
 * library: opens every object the cell refers to, reads each one's
 * MATLAB_class and data, builds nothing; prints the seconds it took. */
#include <hdf5.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void text_attr(hid_t o, const char *name, const char *value)
{
    hid_t t = H5Tcopy(H5T_C_S1), s = H5Screate(H5S_SCALAR);
    H5Tset_size(t, strlen(value));
    hid_t a = H5Acreate2(o, name, t, s, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, t, value);
    H5Aclose(a);
    H5Sclose(s);
    H5Tclose(t);
}

static void int_attr(hid_t o, const char *name, hid_t type, int value)
{
    hid_t s = H5Screate(H5S_SCALAR);
    hid_t a = H5Acreate2(o, name, type, s, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT, &value);
    H5Aclose(a);
    H5Sclose(s);
}

static void fields_attr(hid_t o, int n, const char **names)
{
    hid_t base = H5Tcopy(H5T_C_S1);
    H5Tset_size(base, 1);
    hid_t t = H5Tvlen_create(base);
    hsize_t dim = (hsize_t)n;
    hid_t s = H5Screate_simple(1, &dim, NULL);
    hvl_t v[8];
    for (int i = 0; i < n; ++i) {
        v[i].len = strlen(names[i]);
        v[i].p = (void *)names[i];
    }
    hid_t a = H5Acreate2(o, "MATLAB_fields", t, s, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, t, v);
    H5Aclose(a);
    H5Sclose(s);
    H5Tclose(t);
    H5Tclose(base);
}

static void dataset(hid_t g, const char *name, const char *path, hid_t ftype, hid_t mtype, hsize_t rows,
                    const void *data, const char *cls, hid_t dcpl)
{
    hsize_t dims[2] = {rows, 1};
    hid_t s = H5Screate_simple(2, dims, NULL);
    hid_t d = H5Dcreate2(g, name, ftype, s, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Dwrite(d, mtype, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    text_attr(d, "H5PATH", path);
    text_attr(d, "MATLAB_class", cls);
    if (strcmp(cls, "char") == 0) int_attr(d, "MATLAB_int_decode", H5T_STD_I32LE, 2);
    H5Dclose(d);
    H5Sclose(s);
}

/* MATLAB's names for /#refs# members: a..z, A..Z, 0..9, then two letters. */
static void ref_name(long k, char *out)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char tmp[16];
    int n = 0;
    for (;;) {
        tmp[n++] = digits[k % 62];
        k = k / 62 - 1;
        if (k < 0) break;
    }
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = 0;
}

static int write_file(const char *file, long n)
{
    hid_t fcpl = H5Pcreate(H5P_FILE_CREATE);
    H5Pset_userblock(fcpl, 512);
    hid_t f = H5Fcreate(file, H5F_ACC_TRUNC, fcpl, H5P_DEFAULT);
    if (f < 0) return 1;
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_layout(dcpl, H5D_COMPACT);
    hid_t refs = H5Gcreate2(f, "#refs#", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    unsigned long long empty[2] = {0, 0};
    hsize_t two = 2;
    hid_t s2 = H5Screate_simple(1, &two, NULL);
    hid_t a = H5Dcreate2(refs, "a", H5T_STD_U64LE, s2, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Dwrite(a, H5T_NATIVE_ULLONG, H5S_ALL, H5S_ALL, H5P_DEFAULT, empty);
    text_attr(a, "MATLAB_class", "canonical empty");
    int_attr(a, "MATLAB_empty", H5T_STD_U8LE, 1);
    H5Dclose(a);
    H5Sclose(s2);

    const char *fields[] = {"id", "name", "v"};
    const unsigned short abc[3] = {'a', 'b', 'c'};
    const double v[3] = {1, 2, 3};
    hobj_ref_t *r = malloc(sizeof *r * (size_t)n);
    char name[32], path[64];
    for (long k = 0; k < n; ++k) {
        ref_name(k + 1, name);
        hid_t g = H5Gcreate2(refs, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        snprintf(path, sizeof path, "/#refs#/%s", name);
        text_attr(g, "H5PATH", path);
        text_attr(g, "MATLAB_class", "struct");
        fields_attr(g, 3, fields);
        const double id = (double)(k + 1);
        dataset(g, "id", path, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 1, &id, "double", dcpl);
        dataset(g, "name", path, H5T_STD_U16LE, H5T_NATIVE_USHORT, 3, abc, "char", dcpl);
        dataset(g, "v", path, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 3, v, "double", dcpl);
        H5Rcreate(&r[k], refs, name, H5R_OBJECT, -1);
        H5Gclose(g);
    }
    hsize_t dims[2] = {(hsize_t)n, 1};
    hid_t s = H5Screate_simple(2, dims, NULL);
    hid_t c = H5Dcreate2(f, "c", H5T_STD_REF_OBJ, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(c, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, r);
    text_attr(c, "MATLAB_class", "cell");
    H5Dclose(c);
    H5Sclose(s);
    free(r);
    H5Gclose(refs);
    H5Pclose(dcpl);
    H5Fclose(f);
    H5Pclose(fcpl);

    /* MATLAB's header in the user block. */
    char header[128];
    memset(header, ' ', 116);
    const char *text = "MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Sun Dec 13 00:00:00 2026 HDF5 schema 1.00 .";
    memcpy(header, text, strlen(text));
    memset(header + 116, 0, 8);
    header[124] = 0;
    header[125] = 2;
    header[126] = 'I';
    header[127] = 'M';
    FILE *fp = fopen(file, "r+b");
    if (!fp || fwrite(header, 1, 128, fp) != 128) return 1;
    return fclose(fp) != 0;
}

static herr_t each(hid_t g, const char *name, const H5L_info_t *info, void *data)
{
    (void)info;
    double buf[16];
    char cls[64];
    hid_t d = H5Dopen2(g, name, H5P_DEFAULT);
    hid_t a = H5Aopen(d, "MATLAB_class", H5P_DEFAULT);
    hid_t t = H5Aget_type(a);
    H5Aread(a, t, cls);
    H5Tclose(t);
    H5Aclose(a);
    hid_t dt = H5Dget_type(d);
    H5Dread(d, dt, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf);
    H5Tclose(dt);
    H5Dclose(d);
    ++*(long *)data;
    return 0;
}

static int read_file(const char *file)
{
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_evict_on_close(fapl, 1);
    hid_t f = H5Fopen(file, H5F_ACC_RDONLY, fapl);
    if (f < 0) return 1;
    hid_t c = H5Dopen2(f, "c", H5P_DEFAULT);
    hid_t s = H5Dget_space(c);
    hssize_t n = H5Sget_simple_extent_npoints(s);
    hobj_ref_t *r = malloc(sizeof *r * (size_t)n);
    H5Dread(c, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, r);
    long objects = 0;
    for (hssize_t k = 0; k < n; ++k) {
        hid_t g = H5Rdereference2(c, H5P_DEFAULT, H5R_OBJECT, &r[k]);
        hsize_t idx = 0;
        H5Literate(g, H5_INDEX_NAME, H5_ITER_NATIVE, &idx, each, &objects);
        H5Gclose(g);
    }
    free(r);
    H5Sclose(s);
    H5Dclose(c);
    H5Fclose(f);
    H5Pclose(fapl);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.3f\n", (double)(t1.tv_sec - t0.tv_sec) + 1e-9 * (double)(t1.tv_nsec - t0.tv_nsec));
    return objects == 3 * n ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "write") == 0) return write_file(argv[2], atol(argv[3]));
    if (argc == 3 && strcmp(argv[1], "read") == 0) return read_file(argv[2]);
    fprintf(stderr, "usage: v73_cell write FILE N | v73_cell read FILE\n");
    return 2;
}
