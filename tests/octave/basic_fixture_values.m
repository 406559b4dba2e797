## -*- texinfo -*-
## s = basic_fixture_values (): the values that the MATLAB script which wrote
## matio_basic_v7.mat saved, one field per variable, in its order.
function s = basic_fixture_values ()
  s = struct ();
  for t = {'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'}
    s.([t{1} '_scalar']) = cast (42, t{1});
    s.([t{1} '_array']) = cast ([1 2 3; 4 5 6], t{1});
  endfor
  s.single_scalar = single (3.14);
  s.single_array = single ([1.1 2.2 3.3; 4.4 5.5 6.6]);
  s.double_scalar = 3.14;
  s.double_array = [1.1 2.2 3.3; 4.4 5.5 6.6];
  s.complex_scalar = 1 + 2i;
  s.complex_array = [1 + 2i; 2 + 4i; 4 + 8i];
  s.char_scalar = 'Hello';
  s.char_array = ['ab'; 'cd'; 'ef'];
  s.logical_scalar = true;
  s.logical_array = [true, false, true];
  s.numeric_empty = [];
  s.char_empty = '';
  s.logical_empty = logical ([]);
  s.cell_scalar = {'text'};
  s.cell_array = {'A', [1 2; 3 4], {true, false}};
  s.cell_empty = {};
  s.cell_nested = {{'level1', {{'level2', {{'level3', 123}}}}}};
  s.struct_scalar = struct ('name', 'test', 'value', 123, 'data', [1 2; 3 4]);
  s.struct_array = struct ('id', {1, 2}, 'info', {'first', 'second'});
  deep.level1.level2.level3.value = 42;
  deep.level1.level2.cell = {{'nested', struct('a', 1, 'b', 2)}};
  s.struct_nested = deep;
  s.struct_no_fields = struct ();
  s.struct_empty = struct ([]);
  for k = 1:526
    large.(sprintf ('field%d', k)) = 1;
  endfor
  s.struct_large = large;
  for k = 1:4093
    larger.(sprintf ('s%d', k)) = 2;
  endfor
  s.struct_even_larger = larger;
  s.sparse_empty = sparse ([]);
  s.sparse_col = sparse ([0; 1; 0; 3]);
  s.sparse_row = sparse ([0, 5, 0, 0]);
  s.sparse_diag = sparse (diag (1:5));
  s.sparse_rec_row = sparse ([1 0; 0 2; 3 0; 0 4]);
  s.sparse_rec_col = sparse ([1 0 0 2; 0 3 0 0]);
  s.sparse_symmetric = sparse ([1 2 0; 2 3 4; 0 4 5]);
  s.sparse_neg = sparse ([0 -1 0; 2 0 0; 0 0 3]);
  s.sparse_logical = sparse ([true false false; false true false; false false true]);
  s.sparse_complex = sparse ([1+1i 0 0; 0 2-2i 0; 0 0 3+3i]);
  s.sparse_nnz = sparse ([1 2; 3 4]);
  s.sparse_all_zeros = sparse ([0 0; 0 0]);
endfunction
