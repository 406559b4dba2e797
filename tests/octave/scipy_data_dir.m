## -*- texinfo -*-
## d = scipy_data_dir (what): the MAT files that come with Debian's
## python3-scipy (its tests' data); '' when absent, after saying that the
## tests of what are skipped.
function d = scipy_data_dir (what)
  d = '';
  for p = {'/usr/lib/python3/dist-packages/scipy/io/matlab/tests/data'}
    if (exist (p{1}, 'dir'))
      d = p{1};
      return;
    endif
  endfor
  printf ('SKIP: %s: python3-scipy\''s MAT test files are absent\n', what);
endfunction
