import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Checkbox, Input, Select, TextArea } from './fields';

describe('form fields', () => {
  it('labels the control and marks a required field', () => {
    render(<Input label="GSTIN" required hint="15 characters" />);
    const input = screen.getByRole('textbox', { name: /GSTIN/ });
    expect(input).toHaveAttribute('aria-required', 'true');
    expect(input).toHaveAccessibleDescription('15 characters');
    expect(screen.getByText('*')).toHaveClass('text-red-600');
  });

  it('shows an error instead of the hint, announced and tied to the control', () => {
    render(<Input label="PIN code" hint="Six digits" error="Six-digit PIN" />);
    const input = screen.getByLabelText('PIN code');
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription('Six-digit PIN');
    expect(screen.getByRole('alert')).toHaveTextContent('Six-digit PIN');
    expect(screen.queryByText('Six digits')).not.toBeInTheDocument();
    expect(input).toHaveClass('border-red-500');
  });

  it('labels select, text area and checkbox', () => {
    render(
      <>
        <Select label="State" error="Select a state">
          <option value="">Select…</option>
        </Select>
        <TextArea label="Notes" />
        <Checkbox label="Keep me signed in" />
      </>,
    );
    expect(screen.getByRole('combobox', { name: 'State' })).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByRole('textbox', { name: 'Notes' })).toHaveAttribute('rows', '3');
    expect(screen.getByRole('checkbox', { name: 'Keep me signed in' })).not.toBeChecked();
  });
});
